// naructl calibrate empty|full: the window's "Set empty" and "Set full". The sensor takes its
// present reading as the empty (or full) level; the read back checks that it kept that reading.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"

namespace naru::cli {

namespace {

/// The sensor's oscillator frequency now, read fresh; false (reported) when the read failed.
bool ReadFrequency(Session& session, std::uint32_t& frequency) {
  if (session.RunOperation(OP_LOAD_WORKING_PARAMETERS) != kExitOk) return false;
  // The refresh ends as done even when its read failed (its device gone included).
  if (!session.link().LastRefreshFresh()) {
    session.Fail("the sensor on " + session.Where() + " did not give its live readings");
    return false;
  }
  frequency = session.link().records.Snapshot().working.oscFrequency;
  return true;
}

int RunCalibrate(const CommandArgs& args) {
  const std::string& level = args.positional.front();
  if (level != "empty" && level != "full") {
    ReportError("calibrate takes 'empty' or 'full', not '" + Printable(level) + "'");
    return kExitUsage;
  }
  const bool empty = level == "empty";
  // The empty tank gives the highest frequency, the full one the lowest.
  const auto kept = [empty](const RecordData& d) {
    return empty ? d.params.device.maxCalibFreq : d.params.device.minCalibFreq;
  };
  const auto other = [empty](const RecordData& d) {
    return empty ? d.params.device.minCalibFreq : d.params.device.maxCalibFreq;
  };
  auto before = std::make_shared<std::uint32_t>(0);

  WriteJob job;
  job.command = "calibrate";
  job.op = empty ? OP_SET_EMPTY : OP_SET_FULL;
  job.confirmQuestion = empty ? "Do you want to setting Empty level?" : "Do you want to setting Full level?";
  job.verifiedWhat = "the sensor keeps the frequency it read";
  job.prepare = [before](Session& session) {
    return ReadFrequency(session, *before) ? static_cast<int>(kExitOk) : static_cast<int>(kExitFailure);
  };
  job.verify = [before, kept, other, empty](Session& session, const RecordData& intended,
                                            std::vector<std::string>& differences) {
    std::uint32_t after = 0;
    if (!ReadFrequency(session, after)) return static_cast<int>(kExitFailure);
    if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
    const RecordData readBack = session.link().records.Snapshot();
    const std::string name = empty ? "empty level" : "full level";
    const std::uint32_t low = std::min(*before, after);
    const std::uint32_t high = std::max(*before, after);
    if (kept(readBack) < low || kept(readBack) > high)
      differences.push_back(name + " (the sensor keeps " + std::to_string(kept(readBack)) + " Hz, its reading was " +
                            std::to_string(*before) + " Hz)");
    if (other(readBack) != other(intended))
      differences.push_back(std::string(empty ? "full level" : "empty level") + " (changed as well)");
    return static_cast<int>(kExitOk);
  };
  return RunWriteJob(args, job);
}

}  // namespace

const Command kCalibrateCommand{
    .name = "calibrate",
    .usage =
        "calibrate empty|full [--yes] [--password-stdin] [--no-verify] [--json] [--timeout-ms MS] [--first] [--port "
        "COMn | --ports LIST | --all-ports]",
    .summary = "take the sensor's present reading as its empty or full level",
    .details =
        "As \"Set empty\" and \"Set full\" in the configurator, with the same question. The read back\n"
        "checks that the sensor keeps the frequency it read as that level.\n" NARU_ASKING_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kAskingWriteJobFlags,
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunCalibrate,
};

}  // namespace naru::cli
