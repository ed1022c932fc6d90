// naructl factory-reset: the window's "Factory reset".
#include <string>

#include "cli/Commands.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"

namespace naru::cli {

namespace {

int RunFactoryReset(const CommandArgs& args) {
  WriteJob job;
  job.command = "factory-reset";
  job.op = OP_FACTORY_RESET;
  job.confirmQuestion =
      "All sensor settings including the \"Empty-Full\" will be reset to\r\n their factory values. "
      "Are you sure you want to reset?";
  // The factory values are the sensor's own, so there is nothing of ours to compare them with:
  // the read back shows that the same sensor answers with its settings.
  job.verifiedWhat = "the same sensor answers with its settings";
  job.verify = [](Session& session, const RecordData& intended, std::vector<std::string>& differences) {
    return ReadBackProfile(session, intended, differences);
  };
  return RunWriteJob(args, job);
}

}  // namespace

const Command kFactoryResetCommand{
    .name = "factory-reset",
    .usage =
        "factory-reset [--yes] [--password-stdin] [--no-verify] [--json] [--timeout-ms MS] [--first] [--port COMn | "
        "--ports LIST | --all-ports]",
    .summary = "reset every setting of the sensor, the empty and full levels included, to its factory values",
    .details =
        "Asks as the configurator does. The read back loads the settings again from the same "
        "sensor.\n" NARU_ASKING_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kAskingWriteJobFlags,
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunFactoryReset,
};

}  // namespace naru::cli
