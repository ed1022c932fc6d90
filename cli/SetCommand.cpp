// naructl set NAME=VALUE...: changes single settings the way the window's "Save Config" > "To
// Sensor" does, under the sensor's password, and reads them back.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/SettingsOutput.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"
#include "settings/FormSettings.h"

namespace naru::cli {

namespace {

/// The NAME=VALUE arguments as changes; false (reported) for a malformed or unknown one, or a
/// list entry that does not exist, before the sensor is looked for.
bool ParseChanges(const std::vector<std::string>& arguments, std::vector<settings::SettingChange>& changes) {
  for (const std::string& argument : arguments) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) {
      ReportError("'" + Printable(argument) + "' is not NAME=VALUE");
      return false;
    }
    const std::string name = argument.substr(0, equals);
    const settings::FormSetting* setting = settings::FindFormSetting(name);
    if (setting == nullptr) {
      ReportError("unknown setting '" + Printable(name) + "'; 'naructl get --help' lists them");
      return false;
    }
    for (const settings::SettingChange& earlier : changes)
      if (earlier.setting == setting) {
        ReportError(name + " is given twice");
        return false;
      }
    settings::FormTexts scratch;
    if (const auto message =
            settings::SetSettingValue(scratch, *setting, std::string_view(argument).substr(equals + 1))) {
      ReportError(name + ": " + *message);
      return false;
    }
    changes.push_back({setting, argument.substr(equals + 1)});
  }
  return true;
}

std::vector<const settings::FormSetting*> SettingsOf(const std::vector<settings::SettingChange>& changes) {
  std::vector<const settings::FormSetting*> settings;
  for (const settings::SettingChange& change : changes) settings.push_back(change.setting);
  return settings;
}

/// Applies the changes to the settings just loaded, with the form's checks; refuses a setting
/// that this sensor or the mode the change leaves selected does not let be changed.
int ApplyChanges(Session& session, const std::vector<settings::SettingChange>& changes) {
  const RecordData loaded = session.link().records.Snapshot();
  ParameterBlock block = loaded.params;
  if (const auto error = settings::ApplySettingChanges(block, changes)) {
    std::string name = "a setting";
    for (const settings::SettingChange& change : changes)
      if (change.setting->field == error->field) name = change.setting->name;
    session.Fail(name + ": " + error->message);
    return kExitUsage;
  }
  // The mode that the change leaves selected decides over prefix, postfix and message interval.
  const std::uint8_t mode = block.transmission.transmissionMode;
  for (const settings::SettingChange& change : changes) {
    if (const auto reason = settings::SettingLockReason(change.setting->field, loaded.sensorType, mode < 5 ? mode : -1,
                                                        loaded.params.fwVersion)) {
      session.Fail(std::string(change.setting->name) + " cannot be changed on the sensor on " + session.Where() + ": " +
                   *reason + "; nothing was written");
      return kExitFailure;
    }
  }
  session.link().records.Edit([&block](RecordData& d) { d.params = block; });
  return kExitOk;
}

/// Names each of `settings` that reads back otherwise than it was written.
void CompareSettings(std::span<const settings::FormSetting* const> settings, const ParameterBlock& written,
                     const ParameterBlock& readBack, std::vector<std::string>& differences) {
  const settings::FormTexts wrote = settings::TextsOfBlock(written);
  const settings::FormTexts read = settings::TextsOfBlock(readBack);
  for (const settings::FormSetting* setting : settings) {
    const std::string a = settings::SettingValue(wrote, *setting);
    const std::string b = settings::SettingValue(read, *setting);
    if (a != b)
      differences.push_back(std::string(setting->name) + ": wrote '" + TerminalText(a) + "', read back '" +
                            TerminalText(b) + "'");
  }
}

int RunSet(const CommandArgs& args) {
  std::vector<settings::SettingChange> changes;
  if (!ParseChanges(args.positional, changes)) return kExitUsage;
  const auto settings = SettingsOf(changes);

  WriteJob job;
  job.command = "set";
  job.op = OP_SAVE_PROFILE;
  job.prepare = [&changes](Session& session) { return ApplyChanges(session, changes); };
  job.verify = [&settings](Session& session, const RecordData& intended, std::vector<std::string>& differences) {
    if (const int rc = ReadBackProfile(session, intended, differences); rc != kExitOk) return rc;
    CompareSettings(settings, intended.params, session.link().records.Snapshot().params, differences);
    return static_cast<int>(kExitOk);
  };
  job.report = [&settings](Session&, const RecordData& written, SensorResult& result) {
    AddSettings(written.params, settings, result);
  };
  return RunWriteJob(args, job);
}

}  // namespace

const Command kSetCommand{
    .name = "set",
    .usage =
        "set NAME=VALUE... [--password-stdin] [--no-verify] [--json] [--timeout-ms MS] [--first] [--port COMn | "
        "--ports LIST | --all-ports]",
    .summary = "change single settings of the sensor under its password, and read them back",
    .details =
        "Loads the sensor's settings, changes only the named settings with the form's validation\n"
        "and messages, writes them as the configurator's \"Save Config\" > \"To Sensor\" does, then\n"
        "reads them back and prints them as 'get' does after the result line (with --json, as keys\n"
        "after those below; with --no-verify, what was written). A value the form refuses is exit\n"
        "status 2; a read back that differs names the settings. 'naructl get --help' lists them.\n" NARU_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kWriteJobFlags,
    .minPositional = 1,
    .maxPositional = 64,
    .run = RunSet,
};

}  // namespace naru::cli
