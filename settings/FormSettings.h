#pragma once
// The form's settings by the names scripts use ("filterTime", "actualLength"...): their values as
// the form shows them, and single changes made the way the window saves them, with its
// validation and messages. Only the named settings change; everything else keeps its bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/Records.h"
#include "settings/FormValues.h"

namespace naru::settings {

/// One setting of the form.
struct FormSetting {
  std::string_view name;  ///< camelCase, as FormTexts names it ("baudRate" for the baud list)
  FormField field;
  /// Unit and range for a help text ("s, 1 to 255"); for a list, what it chooses.
  std::string_view help;
  /// The list's entries in the window's order; empty for an edit field.
  std::span<const std::string_view> entries;
};

/// Every setting, in the order of the window's controls.
[[nodiscard]] std::span<const FormSetting> AllFormSettings() noexcept;
/// The setting of that name (exact case), or null.
[[nodiscard]] const FormSetting* FindFormSetting(std::string_view name) noexcept;

/// What the form shows after loading `block`; a list whose code has no entry shows no selection.
[[nodiscard]] FormTexts TextsOfBlock(const ParameterBlock& block);

/// The value of `setting` in `texts`: an edit field's text (UTF-8), or the selected entry's text
/// (empty when nothing is selected).
[[nodiscard]] std::string SettingValue(const FormTexts& texts, const FormSetting& setting);

/// Puts `value` into `texts` as typed into the field or chosen from the list. A list entry is
/// named by its text in any case, or (except the baud rates, whose texts are numbers) by its
/// index. Nothing, or the message for a value that names no entry.
[[nodiscard]] std::optional<std::string> SetSettingValue(FormTexts& texts, const FormSetting& setting,
                                                         std::string_view value);

/// The message that refuses a value naming no entry of the list `setting`: "Choose one of
/// "Analog", "Freq".".
[[nodiscard]] std::string ChoiceMessage(const FormSetting& setting);

/// One named change.
struct SettingChange {
  const FormSetting* setting;
  std::string value;
};

/// Makes `changes` in `block` as the window's save would store them, and nothing else: the
/// values go through the form's validation (the first failure is returned with its message and
/// the block is left alone), and only the fields of the named settings are written. Changing the
/// output type alone keeps both level pairs as the sensor holds them. Levels that the 16-bit
/// fields cannot hold are refused, where the window would keep their low 16 bits.
[[nodiscard]] std::optional<FormError> ApplySettingChanges(ParameterBlock& block,
                                                           std::span<const SettingChange> changes);

/// Why the window would not let the user change `field` on this sensor (its type, the mode its
/// change leaves selected, its firmware), or nothing when it would.
[[nodiscard]] std::optional<std::string> SettingLockReason(FormField field, std::uint8_t sensorType, int modeIndex,
                                                           const FirmwareVersion& firmware);

}  // namespace naru::settings
