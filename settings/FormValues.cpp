/*
 * Converts the settings form between three forms: the texts the controls show, the values the
 * window keeps, and the sensor's ParameterBlock. ReadForm checks texts into FormValues and stops
 * at the first bad field. StoreForm then writes those values into a block. LoadForm fills values
 * from a block, and ShowForm turns values back into texts. Levels are floats in volts or hertz but
 * are stored as 16-bit millivolts or hertz, and the output type chooses which pair. The actual
 * length is kept in millimetres and stored multiplied by ten.
 */
#include "settings/FormValues.h"

#include <locale.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "link/Codes.h"
#include "text/CodePage.h"
#include "text/Numbers.h"

namespace naru::settings {
namespace {

// Stops at the first character that is not a space or tab, including the terminating null, so an
// all-blank text yields a pointer to its end.
const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

std::string RangeMessage(long low, long high) {
  return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

constexpr const char* kNotNumber = "Enter a number.";
constexpr const char* kNotInteger = "Enter an integer.";
constexpr const char* kAddressMessage = "Enter an integer between 0 and 255.";

std::string TooLongMessage() { return "Enter no more than " + std::to_string(kTextFieldMaxChars) + " characters."; }

/// A text field of the sensor takes at most 30 characters, each one that its code page holds.
std::optional<FormError> CheckFieldText(const std::string& text, FormField field) {
  // The length is checked before the code page, so a text that is both too long and unstorable
  // gets the length message.
  if (text::Utf8Length(text) > kTextFieldMaxChars) return FormError{field, TooLongMessage()};
  if (const auto unstorable = text::FindUnstorableChar(text))
    return FormError{field, text::UnstorableCharMessage(*unstorable)};
  return std::nullopt;
}

/// Writes a text that ReadForm accepted; one that the code page cannot hold leaves the field as
/// it was rather than reach the sensor altered.
template <std::size_t N>
void StoreFieldText(char (&field)[N], const std::string& text) {
  // When the conversion gives nothing, SetFieldText is not called and the field keeps its earlier
  // bytes.
  if (const auto bytes = text::Utf8ToCodePage(text)) SetFieldText(field, *bytes);
}

// A list index is stored directly as the code byte: entry 2 becomes code 2.
std::uint8_t ListByte(int index) { return static_cast<std::uint8_t>(index); }

// A code at or beyond `count` means no selection: with a count of 2, code 1 gives 1 and code 2
// gives -1.
int ListIndex(std::uint8_t code, int count) { return code < count ? code : -1; }

}  // namespace

std::optional<FormError> ReadForm(const FormTexts& texts, FormValues& values) {
  values.outputType = texts.outputType;
  values.transmissionMode = texts.transmissionMode;
  values.autocalib = texts.autocalib;
  values.baudIndex = texts.baudIndex;

  // The order of the reads matters because the first failure returns at once, and every field read
  // before it has already been written into `values`.
  const auto number = text::ParseNumber(texts.levelMin);
  if (!number) return FormError{FormField::LevelMin, kNotNumber};
  values.levelMin = static_cast<float>(*number);
  const auto numberMax = text::ParseNumber(texts.levelMax);
  if (!numberMax) return FormError{FormField::LevelMax, kNotNumber};
  values.levelMax = static_cast<float>(*numberMax);

  const auto filter = text::ParseInteger(texts.filterTime);
  if (!filter) return FormError{FormField::FilterTime, kNotInteger};
  values.filterTime = static_cast<int>(*filter);

  if (auto error = CheckFieldText(texts.prefix, FormField::Prefix)) return error;
  values.prefix = texts.prefix;
  if (auto error = CheckFieldText(texts.postfix, FormField::Postfix)) return error;
  values.postfix = texts.postfix;

  const auto interval = text::ParseInteger(texts.messageInterval);
  if (!interval) return FormError{FormField::MessageInterval, kNotInteger};
  values.messageInterval = static_cast<int>(*interval);
  // The value is assigned before the range check, so a typed 300 is kept in `values` even though
  // the error is returned.
  if (*interval < 1 || *interval > 255) return FormError{FormField::MessageInterval, RangeMessage(1, 255)};

  const auto length = text::ParseInteger(texts.actualLength);
  if (!length) return FormError{FormField::ActualLength, kNotInteger};
  values.actualLength = static_cast<int>(*length);
  // As with the interval, an out-of-range length such as 50 is already in `values` when the error
  // returns.
  if (*length < 100 || *length > 6000) return FormError{FormField::ActualLength, RangeMessage(100, 6000)};

  values.parameterSelection = texts.parameterSelection;

  // Blanks are skipped only to find a sign. A leading '+' or '-' is refused outright, so "-1" and
  // "+5" both get the address message, and the whole text still goes to ParseUnsigned.
  const char* addressStart = SkipBlanks(texts.address.c_str());
  const auto address =
      (*addressStart == '+' || *addressStart == '-') ? std::nullopt : text::ParseUnsigned(texts.address);
  if (!address || *address > 255) return FormError{FormField::Address, kAddressMessage};
  values.address = static_cast<int>(*address);

  // The filter time was parsed earlier but its range is checked last, so an out-of-range filter
  // time does not stop the later fields from being read.
  if (values.filterTime < 1 || values.filterTime > 255) return FormError{FormField::FilterTime, RangeMessage(1, 255)};
  return std::nullopt;
}

void StoreForm(const FormValues& values, ParameterBlock& block) {
  // A nonzero output type selects the frequency pair. Only that pair is written, and the voltage
  // pair keeps its bytes (and the other way round).
  if (values.outputType != 0) {
    block.output.freqMin = text::TruncateToU16(values.levelMin);
    block.output.freqMax = text::TruncateToU16(values.levelMax);
  } else {
    // To the nearest millivolt: the single precision product of a typed "0.251" is 250.99998,
    // which truncation would store as 250.
    block.output.voltMinMv = text::TruncateToU16(std::round(values.levelMin * 1000.0F));
    block.output.voltMaxMv = text::TruncateToU16(std::round(values.levelMax * 1000.0F));
  }
  block.output.outputType = ListByte(values.outputType);
  block.transmission.filterTime = static_cast<std::uint8_t>(values.filterTime);
  StoreFieldText(block.prefix, values.prefix);
  StoreFieldText(block.postfix, values.postfix);
  block.transmission.messageInterval = static_cast<std::uint8_t>(values.messageInterval);
  // Stored in tenths of a millimetre: 1500 mm becomes 15000. ReadForm's limit of 6000 gives at
  // most 60000, which fits in 16 bits.
  block.output.actualLength = static_cast<std::uint16_t>(values.actualLength * 10);
  block.device.address = static_cast<std::uint8_t>(values.address);
  block.transmission.transmissionMode = ListByte(values.transmissionMode);
  block.output.parameterSelection = ListByte(values.parameterSelection);
  block.device.autocalib = ListByte(values.autocalib);
  // An index of -1 or one past the table leaves the block's baud rate as it was.
  if (values.baudIndex >= 0 && values.baudIndex < static_cast<int>(std::size(kBaudRates)))
    block.device.sensorBaudRate = kBaudRates[values.baudIndex];
}

FormTexts ShowForm(const FormValues& values) {
  FormTexts texts;
  texts.levelMin = text::FormatNumber(values.levelMin);
  texts.levelMax = text::FormatNumber(values.levelMax);
  texts.filterTime = std::to_string(values.filterTime);
  texts.prefix = values.prefix;
  texts.postfix = values.postfix;
  texts.messageInterval = std::to_string(values.messageInterval);
  texts.actualLength = std::to_string(values.actualLength);
  texts.address = std::to_string(values.address);
  texts.outputType = values.outputType;
  texts.transmissionMode = values.transmissionMode;
  texts.autocalib = values.autocalib;
  texts.parameterSelection = values.parameterSelection;
  texts.baudIndex = values.baudIndex;
  return texts;
}

void LoadForm(const ParameterBlock& block, FormValues& values) {
  if (block.output.outputType != 0) {
    values.levelMin = static_cast<float>(block.output.freqMin);
    values.levelMax = static_cast<float>(block.output.freqMax);
  } else {
    // Millivolts back to volts: 2500 becomes 2.5.
    values.levelMin = static_cast<float>(block.output.voltMinMv) / 1000.0F;
    values.levelMax = static_cast<float>(block.output.voltMaxMv) / 1000.0F;
  }
  values.outputType = ListIndex(block.output.outputType, 2);
  values.autocalib = ListIndex(block.device.autocalib, 2);
  values.filterTime = block.transmission.filterTime;
  values.messageInterval = block.transmission.messageInterval;
  values.address = block.device.address;
  // Integer division drops the tenths: a stored 15005 loads as 1500.
  values.actualLength = block.output.actualLength / 10;
  values.prefix = text::CodePageToUtf8(FieldText(block.prefix));
  values.postfix = text::CodePageToUtf8(FieldText(block.postfix));
  values.transmissionMode = ListIndex(block.transmission.transmissionMode, 5);
  values.parameterSelection = ListIndex(block.output.parameterSelection, 4);
  // There is no break, so with equal entries the last match would win. With no match, baudIndex
  // keeps its earlier value.
  for (std::size_t i = 0; i < std::size(kBaudRates); ++i)
    if (kBaudRates[i] == block.device.sensorBaudRate) values.baudIndex = static_cast<int>(i);
}

// Only the fields named in each case are overwritten; the others keep whatever `values` held. The
// block is read only for the AF type's output type.
bool ApplyDefaults(std::uint8_t sensorType, const ParameterBlock& block, FormValues& values) {
  switch (sensorType) {
    case SENSOR_TYPE_AF:
      values.levelMin = 1.0F;
      values.levelMax = 8.0F;
      values.outputType = ListIndex(block.output.outputType, 2);
      values.filterTime = 60;
      values.actualLength = kDefaultActualLengthMm;
      values.address = 1;
      return true;
    case SENSOR_TYPE_RS232:  // the serial types share their rules, so they share their defaults
    case SENSOR_TYPE_RS485:
      values.filterTime = 60;
      values.prefix = "AAA";
      values.postfix = "BBB";
      values.messageInterval = 1;
      values.actualLength = kDefaultActualLengthMm;
      values.address = 1;
      values.transmissionMode = 1;  // "HEX"
      values.parameterSelection = 0;
      return true;
    default: return false;
  }
}

}  // namespace naru::settings
