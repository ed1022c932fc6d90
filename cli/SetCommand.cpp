// naructl set NAME=VALUE...: changes single settings the way the window's "Save Config" > "To
// Sensor" does, under the sensor's password, and reads them back.
#include <string>
#include <string_view>
#include <vector>

#include "app/core/FormSettings.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/ProfileWrite.h"
#include "cli/Session.h"
#include "cli/SettingsOutput.h"

namespace naru::cli {

namespace {

/// The NAME=VALUE arguments as changes; false (reported) for a malformed or unknown one, or a
/// list entry that does not exist, before the sensor is looked for.
bool ParseChanges(const std::vector<std::string>& arguments, std::vector<app::SettingChange>& changes) {
  for (const std::string& argument : arguments) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) {
      ReportError("'" + Printable(argument) + "' is not NAME=VALUE");
      return false;
    }
    const std::string name = argument.substr(0, equals);
    const app::FormSetting* setting = app::FindFormSetting(name);
    if (setting == nullptr) {
      ReportError("unknown setting '" + Printable(name) + "'; 'naructl get --help' lists them");
      return false;
    }
    for (const app::SettingChange& earlier : changes)
      if (earlier.setting == setting) {
        ReportError(name + " is given twice");
        return false;
      }
    app::FormTexts scratch;
    if (const auto message = app::SetSettingValue(scratch, *setting, std::string_view(argument).substr(equals + 1))) {
      ReportError(name + ": " + *message);
      return false;
    }
    changes.push_back({setting, argument.substr(equals + 1)});
  }
  return true;
}

std::vector<const app::FormSetting*> SettingsOf(const std::vector<app::SettingChange>& changes) {
  std::vector<const app::FormSetting*> settings;
  for (const app::SettingChange& change : changes) settings.push_back(change.setting);
  return settings;
}

int RunSet(const CommandArgs& args) {
  std::vector<app::SettingChange> changes;
  if (!ParseChanges(args.positional, changes)) return kExitUsage;

  Session session(args);
  if (const int rc = ConnectAndLoadProfile(session); rc != kExitOk) return rc;
  const RecordData loaded = session.link().records.Snapshot();

  ParameterBlock block = loaded.params;
  if (const auto error = app::ApplySettingChanges(block, changes)) {
    std::string name = "a setting";
    for (const app::SettingChange& change : changes)
      if (change.setting->field == error->field) name = change.setting->name;
    ReportError(name + ": " + error->message);
    return kExitUsage;
  }
  // The mode that the change leaves selected decides over prefix, postfix and message interval.
  const std::uint8_t mode = block.transmission.transmissionMode;
  for (const app::SettingChange& change : changes) {
    if (const auto reason = app::SettingLockReason(change.setting->field, loaded.sensorType, mode < 5 ? mode : -1,
                                                   loaded.params.fwVersion)) {
      ReportError(std::string(change.setting->name) + " cannot be changed on the sensor on " + session.Where() + ": " +
                  *reason + "; nothing was written");
      return kExitFailure;
    }
  }
  if (const int rc = CheckPassword(session, args); rc != kExitOk) return rc;

  const auto settings = SettingsOf(changes);
  const ReadBackCheck check = [&settings](const ParameterBlock& written, const ParameterBlock& readBack) {
    const app::FormTexts wrote = app::TextsOfBlock(written);
    const app::FormTexts read = app::TextsOfBlock(readBack);
    std::vector<std::string> differences;
    for (const app::FormSetting* setting : settings) {
      const std::string a = app::SettingValue(wrote, *setting);
      const std::string b = app::SettingValue(read, *setting);
      if (a != b)
        differences.push_back(std::string(setting->name) + ": wrote '" + TerminalText(a) + "', read back '" +
                              TerminalText(b) + "'");
    }
    return differences;
  };
  ParameterBlock result;
  if (const int rc = SaveProfileAndVerify(session, args, block, check, result); rc != kExitOk) return rc;
  PrintSettings(result, settings, args.json);
  return kExitOk;
}

constexpr std::string_view kSetFlags[] = {"--no-verify"};

}  // namespace

const Command kSetCommand{
    .name = "set",
    .usage = "set NAME=VALUE... [--no-verify] [--json] [--timeout-ms MS]",
    .summary = "change single settings of the sensor under its password, and read them back",
    .details = "Loads the sensor's settings, checks the password from NARU_PASSWORD against the sensor's,\n"
               "changes only the named settings with the form's validation and messages, writes them\n"
               "as the configurator's \"Save Config\" > \"To Sensor\" does, then reads them back and\n"
               "prints them as 'get' does. Nothing is written before the password is checked.\n"
               "--no-verify  skip the read-back and print what was written\n"
               "Exit status 2 for a value the form refuses, 4 when what was read back differs (the\n"
               "settings are named), 5 for a missing or wrong password. 'naructl get --help' lists\n"
               "the settings.",
    .valueOptions = {},
    .flagOptions = kSetFlags,
    .minPositional = 1,
    .maxPositional = 64,
    .run = RunSet,
};

}  // namespace naru::cli
