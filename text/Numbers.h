#pragma once
// Numbers as the edit fields read and show them: plain decimals in the "C" locale, whatever the
// user's locale says, and the shortest text that shows a value.
#include <cstdint>
#include <optional>
#include <string>

namespace naru::text {

/// A plain decimal number (an optional sign, digits, at most one decimal point) with blanks and
/// tabs around it. Rejected: anything else (an exponent, hexadecimal, "nan", "inf", a blank
/// inside), a zero that does not start with the digit 0, and a magnitude beyond single precision.
[[nodiscard]] std::optional<double> ParseNumber(const std::string& text);
/// A decimal integer (an optional sign, then digits only) with blanks and tabs around it; values
/// beyond 32 bits are clamped; a zero that does not start with the digit 0 is rejected.
[[nodiscard]] std::optional<long> ParseInteger(const std::string& text);
/// An unsigned decimal integer without sign, with blanks and tabs around it.
[[nodiscard]] std::optional<unsigned long> ParseUnsigned(const std::string& text);
/// Up to 6 significant digits, no trailing zeros: 0, 8, 2.5.
[[nodiscard]] std::string FormatNumber(float value);
/// The low 16 bits of a value truncated toward zero to a 32-bit integer; a value that has no
/// 32-bit integer (too large, infinite, not a number) gives 0.
[[nodiscard]] std::uint16_t TruncateToU16(float value) noexcept;

}  // namespace naru::text
