/*
 * Converts the settings form between its texts, its typed values and the sensor's ParameterBlock.
 * ReadForm parses and checks the texts into FormValues and stops at the first bad field. StoreForm
 * writes checked values into a block, and LoadForm reads a block back into values. ShowForm turns
 * values into texts, and ApplyDefaults fills in each sensor type's defaults.
 */
#include "app/core/FormValues.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "app/core/CodePage.h"
#include "link/Codes.h"

namespace naru::app {
namespace {

// Only spaces and tabs count as blanks; a newline does not.
const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool OnlyBlanksLeft(const char* p) { return *SkipBlanks(p) == '\0'; }

/// Numbers are read in the "C" locale whatever the user's locale says: the form always uses a
/// decimal point.
locale_t CLocale() {
  // Created on the first call and shared by every later parse.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

std::string RangeMessage(long low, long high) {
  return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

constexpr const char* kNotNumber = "Enter a number.";
constexpr const char* kNotInteger = "Enter an integer.";
constexpr const char* kAddressMessage = "Enter an integer between 0 and 255.";

std::string TooLongMessage() { return "Enter no more than " + std::to_string(kTextFieldMaxChars) + " characters."; }

std::uint8_t ListByte(int index) { return static_cast<std::uint8_t>(index); }

// A byte the list has no entry for gives -1: with a count of 2, code 1 gives 1 and code 2 gives
// -1.
int ListIndex(std::uint8_t code, int count) { return code < count ? code : -1; }

}  // namespace

std::optional<double> ParseNumber(const std::string& text) {
  const char* start = SkipBlanks(text.c_str());
  const char first = *start;
  char* end = nullptr;
  const double value = strtod_l(start, &end, CLocale());
  // strtod_l gives 0 when it reads nothing, so a zero is taken only when the text starts with '0':
  // empty text, "abc", "+0" and ".0" all fail.
  if (value == 0.0 && first != '0') return std::nullopt;
  // Trailing blanks are allowed, but anything else is not: "2.5 V" fails.
  if (!OnlyBlanksLeft(end)) return std::nullopt;
  return value;
}

std::optional<long> ParseInteger(const std::string& text) {
  const char* start = SkipBlanks(text.c_str());
  const char first = *start;
  char* end = nullptr;
  long long value = std::strtoll(start, &end, 10);
  if (value == 0 && first != '0') return std::nullopt;
  if (!OnlyBlanksLeft(end)) return std::nullopt;
  // The form's integers are 32 bits wide; larger magnitudes are clamped as the C library does.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<long>(value);
}

std::optional<unsigned long> ParseUnsigned(const std::string& text) {
  const char* start = SkipBlanks(text.c_str());
  // The first character must be a digit, so a sign is rejected.
  if (*start < '0' || *start > '9') return std::nullopt;
  unsigned long long value = 0;
  const char* p = start;
  while (*p >= '0' && *p <= '9') {
    // Accumulation stops once the value passes UINT_MAX, so the unsigned long long cannot
    // overflow; the loop still consumes the remaining digits.
    if (value <= UINT_MAX) value = value * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  if (!OnlyBlanksLeft(p)) return std::nullopt;
  // "99999999999" gives 4294967295.
  if (value > UINT_MAX) value = UINT_MAX;
  return static_cast<unsigned long>(value);
}

std::string FormatNumber(float value) {
  char buffer[64];
  // Six significant digits hide float noise: 0.1F shows "0.1", 2.5F shows "2.5" and 1234567 shows
  // "1.23457e+06".
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), static_cast<double>(value),
                                    std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

std::uint16_t TruncateToU16(float value) noexcept {
  // Out of range, the processor's conversion gives the "integer indefinite" 0x80000000, whose low
  // 16 bits are 0; doing that explicitly keeps the conversion defined.
  if (!std::isfinite(value) || value >= 2147483648.0F || value < -2147483648.0F) return 0;
  // 3.9F gives 3, -1.0F gives 65535 and 70000.0F gives 4464 (70000 - 65536).
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(value));
}

std::optional<FormError> ReadForm(const FormTexts& texts, FormValues& values) {
  // The list indices are copied without any check.
  values.outputType = texts.outputType;
  values.transmissionMode = texts.transmissionMode;
  values.autocalib = texts.autocalib;
  values.baudIndex = texts.baudIndex;

  const auto number = ParseNumber(texts.levelMin);
  // Fields are checked in order and the first failure is returned; values after that field keep
  // their earlier contents.
  if (!number) return FormError{FormField::LevelMin, kNotNumber};
  values.levelMin = static_cast<float>(*number);
  const auto numberMax = ParseNumber(texts.levelMax);
  if (!numberMax) return FormError{FormField::LevelMax, kNotNumber};
  values.levelMax = static_cast<float>(*numberMax);

  const auto filter = ParseInteger(texts.filterTime);
  if (!filter) return FormError{FormField::FilterTime, kNotInteger};
  values.filterTime = static_cast<int>(*filter);

  if (Utf8Length(texts.prefix) > kTextFieldMaxChars) return FormError{FormField::Prefix, TooLongMessage()};
  values.prefix = texts.prefix;
  if (Utf8Length(texts.postfix) > kTextFieldMaxChars) return FormError{FormField::Postfix, TooLongMessage()};
  values.postfix = texts.postfix;

  const auto interval = ParseInteger(texts.messageInterval);
  if (!interval) return FormError{FormField::MessageInterval, kNotInteger};
  // The number is stored before the range check, so after a range error `values` holds the
  // out-of-range number.
  values.messageInterval = static_cast<int>(*interval);
  if (*interval < 1 || *interval > 255) return FormError{FormField::MessageInterval, RangeMessage(1, 255)};

  const auto length = ParseInteger(texts.actualLength);
  if (!length) return FormError{FormField::ActualLength, kNotInteger};
  values.actualLength = static_cast<int>(*length);
  if (*length < 100 || *length > 6000) return FormError{FormField::ActualLength, RangeMessage(100, 6000)};

  values.parameterSelection = texts.parameterSelection;

  const char* addressStart = SkipBlanks(texts.address.c_str());
  const auto address = (*addressStart == '+' || *addressStart == '-') ? std::nullopt : ParseUnsigned(texts.address);
  if (!address || *address > 255) return FormError{FormField::Address, kAddressMessage};
  values.address = static_cast<int>(*address);

  // The filter time range is checked last, so it is reported only when every other field is valid.
  if (values.filterTime < 1 || values.filterTime > 255) return FormError{FormField::FilterTime, RangeMessage(1, 255)};
  return std::nullopt;
}

void StoreForm(const FormValues& values, ParameterBlock& block) {
  // A nonzero output type fills only the freq pair and zero fills only the volt pair in
  // thousandths; the other pair keeps its bytes.
  if (values.outputType != 0) {
    block.output.freqMin = TruncateToU16(values.levelMin);
    block.output.freqMax = TruncateToU16(values.levelMax);
  } else {
    // To the nearest millivolt: the single precision product of a typed "0.251" is 250.99998,
    // which truncation would store as 250.
    block.output.voltMinMv = TruncateToU16(std::round(values.levelMin * 1000.0F));
    block.output.voltMaxMv = TruncateToU16(std::round(values.levelMax * 1000.0F));
  }
  block.output.outputType = ListByte(values.outputType);
  block.transmission.filterTime = static_cast<std::uint8_t>(values.filterTime);
  // Text goes through the 8-bit code page first, so a character outside it is stored as '?'.
  SetFieldText(block.prefix, Utf8ToCodePage(values.prefix));
  SetFieldText(block.postfix, Utf8ToCodePage(values.postfix));
  block.transmission.messageInterval = static_cast<std::uint8_t>(values.messageInterval);
  // 1500 is stored as 15000; ReadForm's limit of 6000 keeps the product within 16 bits.
  block.output.actualLength = static_cast<std::uint16_t>(values.actualLength * 10);
  block.device.address = static_cast<std::uint8_t>(values.address);
  block.transmission.transmissionMode = ListByte(values.transmissionMode);
  block.output.parameterSelection = ListByte(values.parameterSelection);
  block.device.autocalib = ListByte(values.autocalib);
  // A baud index outside the table leaves the block's rate unchanged.
  if (values.baudIndex >= 0 && values.baudIndex < static_cast<int>(std::size(kBaudRates)))
    block.device.sensorBaudRate = kBaudRates[values.baudIndex];
}

FormTexts ShowForm(const FormValues& values) {
  FormTexts texts;
  texts.levelMin = FormatNumber(values.levelMin);
  texts.levelMax = FormatNumber(values.levelMax);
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
    // 2500 gives 2.5, which ShowForm shows as "2.5".
    values.levelMin = static_cast<float>(block.output.voltMinMv) / 1000.0F;
    values.levelMax = static_cast<float>(block.output.voltMaxMv) / 1000.0F;
  }
  // The counts are the number of entries in each list: 2 output types, 2 autocalib choices, 5
  // transmission modes and 4 parameter selections.
  values.outputType = ListIndex(block.output.outputType, 2);
  values.autocalib = ListIndex(block.device.autocalib, 2);
  values.filterTime = block.transmission.filterTime;
  values.messageInterval = block.transmission.messageInterval;
  values.address = block.device.address;
  // Integer division drops the remainder: 15005 gives 1500.
  values.actualLength = block.output.actualLength / 10;
  values.prefix = CodePageToUtf8(FieldText(block.prefix));
  values.postfix = CodePageToUtf8(FieldText(block.postfix));
  values.transmissionMode = ListIndex(block.transmission.transmissionMode, 5);
  values.parameterSelection = ListIndex(block.output.parameterSelection, 4);
  // There is no break, so the last matching entry wins; if no entry matches, baudIndex keeps its
  // earlier value.
  for (std::size_t i = 0; i < std::size(kBaudRates); ++i)
    if (kBaudRates[i] == block.device.sensorBaudRate) values.baudIndex = static_cast<int>(i);
}

bool ApplyDefaults(std::uint8_t sensorType, const ParameterBlock& block, FormValues& values) {
  switch (sensorType) {
    case SENSOR_TYPE_AF:
      values.levelMin = 1.0F;
      values.levelMax = 8.0F;
      // The AF type keeps the block's output type, which becomes -1 if the block's byte is not a
      // listed type.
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
    default:
      // For any other sensor type nothing in `values` is changed.
      return false;
  }
}

}  // namespace naru::app
