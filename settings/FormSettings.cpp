/*
 * Describes each form setting by name, field, help text and list entries, and converts between the
 * form's texts and a ParameterBlock one setting at a time. SettingValue and SetSettingValue read
 * and write one setting's edit text or list index in FormTexts. ApplySettingChanges runs named
 * changes through ReadForm and StoreForm, so values pass the form's own checks, then copies only
 * the named fields into the block. SettingLockReason explains, from the enabling rules and the
 * firmware, why a field cannot be changed.
 */
#include "settings/FormSettings.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "link/Codes.h"
#include "settings/EnableRules.h"

namespace naru::settings {
namespace {

// Entries are in index order: a list index in FormTexts selects one of them, so reordering an
// array changes what a stored index means.
constexpr std::string_view kOutputTypes[] = {"Analog", "Freq"};
constexpr std::string_view kModes[] = {"OFF", "HEX", "ASCII", "ASCII-EXT", "ASCII-EXT-DVT"};
constexpr std::string_view kAutocalib[] = {"Disable", "Enable"};
constexpr std::string_view kParameterSelections[] = {"Units (0-4095)", "Volume (liter)", "Level (mm)", "Volume (%)"};
constexpr std::string_view kBaudTexts[] = {"2400", "4800", "9600", "14400", "19200", "38400", "115200"};
// Baud texts pair with kBaudRates by index; the assert keeps the two arrays the same length.
static_assert(std::size(kBaudTexts) == std::size(kBaudRates), "one text per line speed");

// FindFormSetting matches the name exactly, case included; AllFormSettings hands out this order,
// which the report's settings block follows.
const FormSetting kSettings[] = {
    {"levelMin",
     FormField::LevelMin,
     "a number: V with outputType Analog (the window's label says 1.0 ... 8.0), Hz with Freq (0 ... 1500)",
     {}},
    {"levelMax",
     FormField::LevelMax,
     "a number: V with outputType Analog (the window's label says 2.0 ... 9.0), Hz with Freq (500 ... 2000)",
     {}},
    {"outputType", FormField::OutputType, "the output signal", kOutputTypes},
    {"filterTime", FormField::FilterTime, "s, 1 to 255", {}},
    {"transmissionMode", FormField::TransmissionMode, "the automatic transmission mode", kModes},
    {"prefix", FormField::Prefix, "text of at most 30 ISO 8859-1 characters; with transmissionMode ASCII-EXT only", {}},
    {"postfix",
     FormField::Postfix,
     "text of at most 30 ISO 8859-1 characters; with transmissionMode ASCII-EXT only",
     {}},
    {"messageInterval", FormField::MessageInterval, "s, 1 to 255; not with transmissionMode OFF", {}},
    {"actualLength", FormField::ActualLength, "mm, 100 to 6000", {}},
    {"address", FormField::Address, "0 to 255", {}},
    {"autocalib", FormField::Autocalib, "the autocalib feature", kAutocalib},
    {"parameterSelection", FormField::ParameterSelection, "what the sensor transmits", kParameterSelections},
    {"baudRate", FormField::BaudRate, "bit/s, the sensor's line speed", kBaudTexts},
};

/// The edit text of `field`, or null for a list. For FormTexts and const FormTexts alike.
template <typename Texts>
auto EditText(Texts& t, FormField field) -> decltype(&t.levelMin) {
  // EditText and ListIndex split the fields named in CopyField's switch: each field is in exactly
  // one of them. SettingValue and SetSettingValue rely on this when they dereference ListIndex
  // unchecked after EditText gave null.
  switch (field) {
    case FormField::LevelMin: return &t.levelMin;
    case FormField::LevelMax: return &t.levelMax;
    case FormField::FilterTime: return &t.filterTime;
    case FormField::Prefix: return &t.prefix;
    case FormField::Postfix: return &t.postfix;
    case FormField::MessageInterval: return &t.messageInterval;
    case FormField::ActualLength: return &t.actualLength;
    case FormField::Address: return &t.address;
    default: return nullptr;
  }
}

/// The selection of the list `field`, or null for an edit field.
template <typename Texts>
auto ListIndex(Texts& t, FormField field) -> decltype(&t.outputType) {
  switch (field) {
    case FormField::OutputType: return &t.outputType;
    case FormField::TransmissionMode: return &t.transmissionMode;
    case FormField::Autocalib: return &t.autocalib;
    case FormField::ParameterSelection: return &t.parameterSelection;
    case FormField::BaudRate: return &t.baudIndex;
    default: return nullptr;
  }
}

// Case folding covers ASCII A to Z only; other bytes must match exactly, so "ascii-ext" matches
// "ASCII-EXT".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// Copies the bytes that `field` is stored in.
void CopyField(FormField field, const ParameterBlock& from, ParameterBlock& to) {
  switch (field) {
    case FormField::LevelMin:  // both pairs: the one of the other output type is unchanged in `from`
      to.output.voltMinMv = from.output.voltMinMv;
      to.output.freqMin = from.output.freqMin;
      return;
    case FormField::LevelMax:
      to.output.voltMaxMv = from.output.voltMaxMv;
      to.output.freqMax = from.output.freqMax;
      return;
    case FormField::OutputType: to.output.outputType = from.output.outputType; return;
    case FormField::FilterTime: to.transmission.filterTime = from.transmission.filterTime; return;
    case FormField::TransmissionMode: to.transmission.transmissionMode = from.transmission.transmissionMode; return;
    case FormField::Prefix: std::memcpy(to.prefix, from.prefix, sizeof to.prefix); return;
    case FormField::Postfix: std::memcpy(to.postfix, from.postfix, sizeof to.postfix); return;
    case FormField::MessageInterval: to.transmission.messageInterval = from.transmission.messageInterval; return;
    case FormField::ActualLength: to.output.actualLength = from.output.actualLength; return;
    case FormField::Address: to.device.address = from.device.address; return;
    case FormField::Autocalib: to.device.autocalib = from.device.autocalib; return;
    case FormField::ParameterSelection: to.output.parameterSelection = from.output.parameterSelection; return;
    case FormField::BaudRate: to.device.sensorBaudRate = from.device.sensorBaudRate; return;
  }
}

/// A level that its 16-bit field cannot hold: millivolts for Analog, whole hertz for Freq.
std::optional<FormError> CheckLevelFits(FormField field, float level, int outputType) {
  // Analog: the level in volts is rounded to millivolts, which must fit 0 to 65535, so 65.535
  // passes and 65.536 (65536 mV) fails.
  if (outputType == 0) {
    const float millivolts = std::round(level * 1000.0F);
    if (millivolts >= 0.0F && millivolts <= 65535.0F) return std::nullopt;
    return FormError{field, "Enter a number between 0 and 65.535."};
  }
  // Freq: the test is on the unrounded value, so anything above -1 and below 65536 passes.
  if (level > -1.0F && level < 65536.0F) return std::nullopt;
  return FormError{field, "Enter a number between 0 and 65535."};
}

// Relies on BaudRate being the last enumerator and on the enumerators counting from 0; the named
// array in ApplySettingChanges is indexed by it.
constexpr std::size_t kFieldCount = static_cast<std::size_t>(FormField::BaudRate) + 1;

}  // namespace

std::span<const FormSetting> AllFormSettings() noexcept { return kSettings; }

const FormSetting* FindFormSetting(std::string_view name) noexcept {
  for (const FormSetting& setting : kSettings)
    if (setting.name == name) return &setting;
  return nullptr;
}

FormTexts TextsOfBlock(const ParameterBlock& block) {
  FormValues values;
  // With -1 kept for a rate that has no entry, the text shows no selection, and SettingValue gives
  // empty rather than a default index's entry.
  values.baudIndex = -1;  // LoadForm keeps it when the rate has no entry
  LoadForm(block, values);
  return ShowForm(values);
}

std::string SettingValue(const FormTexts& texts, const FormSetting& setting) {
  if (const std::string* text = EditText(texts, setting.field)) return *text;
  const int index = *ListIndex(texts, setting.field);
  // An index out of range, such as -1 for no selection, gives an empty value, which the report
  // shows as "(nothing selected)".
  if (index < 0 || static_cast<std::size_t>(index) >= setting.entries.size()) return {};
  return std::string(setting.entries[static_cast<std::size_t>(index)]);
}

// Edit text is stored unchecked; ReadForm validates it later. A list value is matched against the
// entries in any case of letters, then as a single-digit position.
std::optional<std::string> SetSettingValue(FormTexts& texts, const FormSetting& setting, std::string_view value) {
  if (std::string* text = EditText(texts, setting.field)) {
    *text = std::string(value);
    return std::nullopt;
  }
  int& index = *ListIndex(texts, setting.field);
  for (std::size_t i = 0; i < setting.entries.size(); ++i) {
    if (SameIgnoringCase(setting.entries[i], value)) {
      index = static_cast<int>(i);
      return std::nullopt;
    }
  }
  // A single digit below the entry count picks by position: "2" for transmissionMode picks
  // "ASCII". baudRate is left out, so a digit there is never read as a position.
  if (setting.field != FormField::BaudRate && value.size() == 1 && value[0] >= '0' &&
      static_cast<std::size_t>(value[0] - '0') < setting.entries.size()) {
    index = value[0] - '0';
    return std::nullopt;
  }
  return ChoiceMessage(setting);
}

// For autocalib this gives: Choose one of "Disable", "Enable".
std::string ChoiceMessage(const FormSetting& setting) {
  std::string message = "Choose one of";
  for (std::size_t i = 0; i < setting.entries.size(); ++i)
    message += std::string(i == 0 ? " " : ", ") + "\"" + std::string(setting.entries[i]) + "\"";
  return message + ".";
}

std::optional<FormError> ApplySettingChanges(ParameterBlock& block, std::span<const SettingChange> changes) {
  // named records the fields the changes touch; a setting named twice is applied twice, and the
  // later value wins.
  bool named[kFieldCount] = {};
  for (const SettingChange& change : changes) named[static_cast<std::size_t>(change.setting->field)] = true;

  // The edit fields that are not named take values the form always accepts, so that a failure
  // concerns a named setting; only the named ones are copied into the block below.
  FormTexts texts = TextsOfBlock(block);
  // A default FormTexts supplies the substitute edit texts; its list indices are never used.
  const FormTexts acceptable;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const auto field = static_cast<FormField>(f);
    if (std::string* text = EditText(texts, field); text != nullptr && !named[f]) *text = *EditText(acceptable, field);
  }
  // Changes apply in order; the first list value that matches nothing returns that setting's
  // error, and block has not been touched yet.
  for (const SettingChange& change : changes)
    if (auto message = SetSettingValue(texts, *change.setting, change.value))
      return FormError{change.setting->field, *message};

  FormValues values;
  // A failing check returns ReadForm's error as it is; block is written only after every check
  // below has passed.
  if (auto error = ReadForm(texts, values)) return error;
  // Levels are checked against their 16-bit fields only when named, using the output type as it
  // stands after the changes.
  for (const FormField level : {FormField::LevelMin, FormField::LevelMax}) {
    if (!named[static_cast<std::size_t>(level)]) continue;
    const float value = level == FormField::LevelMin ? values.levelMin : values.levelMax;
    if (auto error = CheckLevelFits(level, value, values.outputType)) return error;
  }

  // StoreForm writes into a copy, so fields that are not named keep the block's own bytes rather
  // than the values built from the substitute texts.
  ParameterBlock stored = block;
  StoreForm(values, stored);
  for (std::size_t f = 0; f < kFieldCount; ++f)
    if (named[f]) CopyField(static_cast<FormField>(f), stored, block);
  return std::nullopt;
}

std::optional<std::string> SettingLockReason(FormField field, std::uint8_t sensorType, int modeIndex,
                                             const FirmwareVersion& firmware) {
  if (field == FormField::ParameterSelection) return std::nullopt;  // its radio buttons are never disabled
  if (field == FormField::BaudRate) {
    if (!BaudListLocked(firmware)) return std::nullopt;
    return "firmware 1.0.x cannot change its line speed";
  }
  const auto enables = EnablesForSensorType(sensorType, modeIndex);
  const std::string_view typeName = SensorTypeName(sensorType);
  const std::string type = typeName.empty() ? std::to_string(sensorType) : std::string(typeName);
  // A type EnablesForSensorType has no rule for, or type none, locks every field that reaches this
  // point.
  if (!enables || sensorType == SENSOR_TYPE_NONE)
    return "the window does not let it change on a sensor of type " + type;
  bool enabled = false;
  switch (field) {
    case FormField::LevelMin: enabled = enables->levelMin; break;
    case FormField::LevelMax: enabled = enables->levelMax; break;
    case FormField::OutputType: enabled = enables->outputType; break;
    case FormField::FilterTime: enabled = enables->filterTime; break;
    case FormField::TransmissionMode: enabled = enables->transmissionMode; break;
    case FormField::Prefix: enabled = enables->prefix; break;
    case FormField::Postfix: enabled = enables->postfix; break;
    case FormField::MessageInterval: enabled = enables->messageInterval; break;
    case FormField::ActualLength: enabled = enables->actualLength; break;
    case FormField::Address: enabled = enables->address; break;
    case FormField::Autocalib: enabled = enables->autocalib; break;
    // ParameterSelection and BaudRate returned above, so this default covers no field the earlier
    // cases name.
    default: enabled = true; break;
  }
  if (enabled) return std::nullopt;
  // For the serial types, prefix, postfix and message interval depend on the mode, so the reason
  // names the mode: prefix on RS232 in HEX gives "only while transmissionMode is ASCII-EXT".
  const bool serial = sensorType == SENSOR_TYPE_RS232 || sensorType == SENSOR_TYPE_RS485;
  if (serial && (field == FormField::Prefix || field == FormField::Postfix))
    return std::string("only while transmissionMode is ") + std::string(kModes[kModeAsciiExt]);
  if (serial && field == FormField::MessageInterval)
    return std::string("not while transmissionMode is ") + std::string(kModes[kModeOff]);
  // Any other field disabled for this type is one the type does not use, such as levelMin on
  // RS485.
  return "a sensor of type " + type + " does not use it";
}

}  // namespace naru::settings
