#pragma once
// How naructl prints settings of the form: "name=value" lines, or one JSON object.
#include <span>
#include <string>
#include <string_view>

#include "cli/PortRunner.h"
#include "link/Records.h"
#include "settings/FormSettings.h"

namespace naru::cli {

/// Adds `settings` of `block` to `result` as the form shows them: one "name=value" line each for
/// the text, and one key each for the JSON (numbers as numbers, texts and list entries as
/// strings, a list without a selection as null).
void AddSettings(const ParameterBlock& block, std::span<const settings::FormSetting* const> settings,
                 SensorResult& result);

/// UTF-8 text for a terminal: control characters (C0, DEL, C1) and the backslash become \xNN of
/// their code point, everything else stays as it is, so a sensor's text can neither send
/// control sequences nor be mistaken for an escape.
[[nodiscard]] std::string TerminalText(std::string_view utf8);

/// "naructl get --help": every setting with its unit and range, or its list's entries.
[[nodiscard]] std::string SettingsHelp();

}  // namespace naru::cli
