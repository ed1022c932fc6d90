// naructl get [NAME...]: settings of the sensor as the window's form shows them.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/PortRunner.h"
#include "cli/SettingsOutput.h"
#include "link/Operations.h"
#include "settings/FormSettings.h"

namespace naru::cli {

namespace {

int RunGet(const CommandArgs& args) {
  std::vector<const settings::FormSetting*> settings;
  // Every name is checked before any port is opened, so an unknown one ends with the usage status
  // and no sensor is contacted.
  for (const std::string& name : args.positional) {
    const settings::FormSetting* setting = settings::FindFormSetting(name);
    if (setting == nullptr) {
      ReportError("unknown setting '" + Printable(name) + "'; 'naructl get --help' lists them");
      return kExitUsage;
    }
    settings.push_back(setting);
  }
  // With no names given, every setting is printed in the order of AllFormSettings.
  if (settings.empty())
    for (const settings::FormSetting& setting : settings::AllFormSettings()) settings.push_back(&setting);

  // The callback borrows the vector by reference; it stays alive while RunOnSensors runs.
  return RunOnSensors(args, [&settings](Session& session, SensorResult& result) {
    // A failed load returns its status before any setting is added to the result.
    if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
    AddSettings(session.link().records.Snapshot().params, settings, result);
    return static_cast<int>(kExitOk);
  });
}

}  // namespace

// maxPositional 64 caps how many names one call may ask for.
const Command kGetCommand{
    .name = "get",
    .usage = "get [NAME...] [--json] [--timeout-ms MS] [--port COMn | --ports LIST | --all-ports]",
    .summary = "load the settings from the sensor and print them (all, or those named)",
    .details =
        "Prints NAME=VALUE lines in the units the configurator's form shows, or with --json one\n"
        "object per sensor: port, serial, result, error, then the settings keyed by NAME.",
    .valueOptions = {},
    .minPositional = 0,
    .maxPositional = 64,
    .run = RunGet,
    .moreHelp = SettingsHelp,
};

}  // namespace naru::cli
