#pragma once
// The sensor keeps texts as 8-bit characters. The program shows them as Unicode; the 8-bit code
// page used here is ISO 8859-1, so each character up to U+00FF is one byte.
#include <cstddef>
#include <string>
#include <string_view>

namespace naru::app {

/// UTF-8 text to 8-bit bytes; a character outside the code page becomes '?'. Malformed UTF-8
/// sequences become '?' too.
[[nodiscard]] std::string Utf8ToCodePage(std::string_view utf8);
/// 8-bit bytes to UTF-8 text.
[[nodiscard]] std::string CodePageToUtf8(std::string_view bytes);
/// The number of characters (code points) in UTF-8 text; a malformed byte counts as one.
[[nodiscard]] std::size_t Utf8Length(std::string_view utf8);

}  // namespace naru::app
