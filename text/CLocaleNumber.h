#pragma once
// strtod in the "C" locale whatever the user's locale says: the form always uses a decimal point.
// One implementation per platform (their locale calls differ).

namespace naru::text {

/// As std::strtod, with "." as the decimal point.
[[nodiscard]] double StrtodInCLocale(const char* text, char** end);

}  // namespace naru::text
