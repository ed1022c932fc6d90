#pragma once
// The settings form without its widgets: what the controls show, what the window keeps, and the
// conversions between those and the sensor's ParameterBlock.
#include <optional>
#include <string>

#include "link/Records.h"

namespace naru::settings {

/// The fields of the form, in the order of the window's controls.
enum class FormField {
  LevelMin,
  LevelMax,
  OutputType,
  FilterTime,
  TransmissionMode,
  Prefix,
  Postfix,
  MessageInterval,
  ActualLength,
  Address,
  Autocalib,
  ParameterSelection,
  BaudRate,
};

/// What the controls show: the edit texts (UTF-8) and the list selections (-1: no selection).
struct FormTexts {
  std::string levelMin = "0";
  std::string levelMax = "0";
  std::string filterTime = "60";
  std::string prefix;
  std::string postfix;
  std::string messageInterval = "1";
  std::string actualLength = "1500";
  std::string address = "0";
  int outputType = 0;
  int transmissionMode = 0;
  int autocalib = 0;
  int parameterSelection = 0;
  int baudIndex = 0;

  bool operator==(const FormTexts&) const = default;
};

/// The values the window keeps for the form between reads; the initial values are those of a
/// window just opened.
struct FormValues {
  float levelMin = 0.0F;
  float levelMax = 0.0F;
  int outputType = 0;
  int filterTime = 60;
  int transmissionMode = 0;
  std::string prefix;  ///< UTF-8
  std::string postfix;
  int messageInterval = 1;
  int actualLength = 1500;  ///< millimetres
  int parameterSelection = 0;
  int address = 0;
  int autocalib = 0;
  int baudIndex = 0;
};

/// A rejected field with the message to show for it.
struct FormError {
  FormField field;
  std::string message;
};

inline constexpr int kTextFieldMaxChars = 30;

/// Reads the form's texts into `values` in the fixed order (level min, level max, filter time,
/// prefix, postfix (each at most 30 characters, all of the sensor's code page), message interval, actual length,
/// parameter selection, address, then the filter time's range). The first failure stops the reading: the fields read
/// before it are updated, the others keep their values.
[[nodiscard]] std::optional<FormError> ReadForm(const FormTexts& texts, FormValues& values);

/// Stores validated values into the block; only the level pair of the selected output type is
/// written. A prefix or postfix that the code page cannot hold (ReadForm refuses it) leaves its
/// field as it was. The baud rate stays as it was when no baud entry is selected.
void StoreForm(const FormValues& values, ParameterBlock& block);

/// The texts the controls show for `values`.
[[nodiscard]] FormTexts ShowForm(const FormValues& values);

/// Takes the form's values from the block. A code outside a list's range clears that list's
/// selection (-1); a baud rate that no entry has leaves the baud selection as it was.
void LoadForm(const ParameterBlock& block, FormValues& values);

/// "Load Config" > "Default" for a sensor type: sets the defaults of types 1, 2 and 3 and
/// reports true; any other type changes nothing and reports false. Types 2 and 3 share one set.
bool ApplyDefaults(std::uint8_t sensorType, const ParameterBlock& block, FormValues& values);
/// The actual length (mm) that "Default" sets: inside the field's own range of 100 to 6000.
inline constexpr int kDefaultActualLengthMm = 1000;

}  // namespace naru::settings
