#include "text/Numbers.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "text/CLocaleNumber.h"

namespace naru::text {
namespace {

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool OnlyBlanksLeft(const char* p) { return *SkipBlanks(p) == '\0'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The text without the blanks and tabs around it, when that is a plain decimal: an optional
/// sign, at least one digit, and at most one decimal point where `allowPoint`; nothing else, so
/// no exponent, hexadecimal, "nan", "inf" or blank inside.
std::optional<std::string_view> PlainDecimal(std::string_view text, bool allowPoint) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digit = true;
    } else if (text[i] == '.' && allowPoint && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return text;
}

}  // namespace

std::optional<double> ParseNumber(const std::string& text) {
  const auto plain = PlainDecimal(text, true);
  if (!plain) return std::nullopt;
  const std::string digits(*plain);
  char* end = nullptr;
  const double value = StrtodInCLocale(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size()) return std::nullopt;
  if (value == 0.0 && digits.front() != '0') return std::nullopt;
  // The form keeps single-precision numbers: more digits than one can hold are no number to it.
  if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) return std::nullopt;
  return value;
}

std::optional<long> ParseInteger(const std::string& text) {
  const auto plain = PlainDecimal(text, false);
  if (!plain) return std::nullopt;
  const std::string digits(*plain);
  long long value = std::strtoll(digits.c_str(), nullptr, 10);
  if (value == 0 && digits.front() != '0') return std::nullopt;
  // The form's integers are 32 bits wide; larger magnitudes are clamped as the C library does.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<long>(value);
}

std::optional<unsigned long> ParseUnsigned(const std::string& text) {
  const char* start = SkipBlanks(text.c_str());
  if (*start < '0' || *start > '9') return std::nullopt;
  unsigned long long value = 0;
  const char* p = start;
  while (*p >= '0' && *p <= '9') {
    if (value <= UINT_MAX) value = value * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  if (!OnlyBlanksLeft(p)) return std::nullopt;
  if (value > UINT_MAX) value = UINT_MAX;
  return static_cast<unsigned long>(value);
}

std::string FormatNumber(float value) {
  char buffer[64];
  const auto result =
      std::to_chars(std::begin(buffer), std::end(buffer), static_cast<double>(value), std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

std::uint16_t TruncateToU16(float value) noexcept {
  // Out of range, the processor's conversion gives the "integer indefinite" 0x80000000, whose low
  // 16 bits are 0; doing that explicitly keeps the conversion defined.
  if (!std::isfinite(value) || value >= 2147483648.0F || value < -2147483648.0F) return 0;
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(value));
}

}  // namespace naru::text
