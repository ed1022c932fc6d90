// naructl write-config FILE: writes a configuration file's settings to the sensor, as the window's
// "Save profile to device" does after loading the file, then reads them back and compares.
#include <string>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"
#include "settings/ConfigFile.h"
#include "settings/ProfileGroups.h"

namespace naru::cli {

namespace {

/// The file read over `block`: a shorter file replaces only the bytes it holds, as in the window.
int ReadProfile(const std::string& path, ParameterBlock& block) {
  std::string error;
  if (settings::ReadConfigFile(path, block, &error) == settings::ConfigReadResult::Ok) return kExitOk;
  ReportError("cannot read the configuration file " + Printable(path) + ": " + error);
  return kExitFailure;
}

int RunWriteConfig(const CommandArgs& args) {
  const std::string& path = args.positional.front();
  WriteJob job;
  job.command = "write-config";
  job.op = OP_SAVE_PROFILE;
  job.beforeConnect = [&path] {
    ParameterBlock probe{};
    return ReadProfile(path, probe);  // a missing file is told before the sensor is looked for
  };
  job.prepare = [&path](Session& session) {
    // The file over the settings just loaded, of which only the saved groups are taken: the
    // write authorizes with the sensor's own password and follows its own firmware's rules.
    RecordData fromFile = session.link().records.Snapshot();
    if (const int rc = ReadProfile(path, fromFile.params); rc != kExitOk) return rc;
    session.link().records.Edit([&fromFile](RecordData& d) { settings::CopySavedGroups(fromFile, d); });
    return static_cast<int>(kExitOk);
  };
  job.verify = ReadBackSavedGroups;
  return RunWriteJob(args, job);
}

}  // namespace

const Command kWriteConfigCommand{
    .name = "write-config",
    .usage = "write-config FILE [--password-stdin] [--no-verify] [--json] [--timeout-ms MS]",
    .summary = "write the settings of a configuration file (.kcfg) to the sensor",
    .details =
        "Writes the groups that the configurator's \"Save Config > To Sensor\" writes (output, address,\n"
        "filter time, calibration table, transmission, prefix and postfix, autocalib, line speed),\n"
        "then loads the settings again and compares them. The password, identity and firmware\n"
        "version in the file are not written.\n" NARU_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kWriteJobFlags,
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunWriteConfig,
};

}  // namespace naru::cli
