// naructl write-config FILE: writes a configuration file's settings to the sensor, as the window's
// "Save profile to device" does after loading the file, then reads them back and compares.
#include <string>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"
#include "settings/ConfigFile.h"
#include "settings/ProfileCheck.h"
#include "settings/ProfileGroups.h"

namespace naru::cli {

namespace {

/// Reads and checks the file once, before the password is asked or a sensor looked for. A file
/// that cannot be read is a failure (1); one that is not a profile the form accepts is refused
/// as a wrong argument (2), as `set` refuses a value the form refuses.
int ReadProfile(const std::string& path, ParameterBlock& block) {
  std::string error;
  switch (settings::ReadConfigFile(path, block, &error)) {
    case settings::ConfigReadResult::Ok: break;
    case settings::ConfigReadResult::WrongSize:
      ReportError(Printable(path) + " is refused, nothing was sent: it " + error);
      return kExitUsage;
    case settings::ConfigReadResult::OpenFailed:
    case settings::ConfigReadResult::ReadFailed:
      ReportError("cannot read the configuration file " + Printable(path) + ": " + error);
      return kExitFailure;
  }
  if (const auto fault = settings::CheckProfile(block)) {
    ReportError(Printable(path) + " is refused, nothing was sent: " + Printable(fault->text));
    return kExitUsage;
  }
  return kExitOk;
}

int RunWriteConfig(const CommandArgs& args) {
  const std::string& path = args.positional.front();
  ParameterBlock profile{};
  if (const int rc = ReadProfile(path, profile); rc != kExitOk) return rc;
  WriteJob job;
  job.command = "write-config";
  job.op = OP_SAVE_PROFILE;
  job.prepare = [&profile](Session& session) {
    // The checked profile over the settings just loaded, of which only the saved groups are
    // taken: the write authorizes with the sensor's own password and follows its own firmware's
    // rules. The file is not read again, so what was checked is what is sent.
    RecordData fromFile = session.link().records.Snapshot();
    fromFile.params = profile;
    session.link().records.Edit([&fromFile](RecordData& d) { settings::CopySavedGroups(fromFile, d); });
    return static_cast<int>(kExitOk);
  };
  job.verify = ReadBackSavedGroups;
  return RunWriteJob(args, job);
}

}  // namespace

const Command kWriteConfigCommand{
    .name = "write-config",
    .usage =
        "write-config FILE [--password-stdin] [--no-verify] [--json] [--timeout-ms MS] [--first] [--port COMn | "
        "--ports LIST | --all-ports]",
    .summary = "write the settings of a configuration file (.kcfg) to the sensor",
    .details =
        "Writes the groups that the configurator's \"Save Config > To Sensor\" writes (output, address,\n"
        "filter time, calibration table, transmission, prefix and postfix, autocalib, line speed),\n"
        "then loads the settings again and compares them. The password, identity and firmware\n"
        "version in the file are not written.\n"
        "The file is checked first, before the password is asked or a sensor looked for: it must hold\n"
        "exactly 272 bytes, every setting a value that the configurator's form accepts, each list a\n"
        "code of its list and the calibration table at most 30 points. A file that fails is refused\n"
        "with exit status 2, naming the first setting at fault, and nothing is sent.\n" NARU_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kWriteJobFlags,
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunWriteConfig,
};

}  // namespace naru::cli
