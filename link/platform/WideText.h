#pragma once
// Windows' wide (UTF-16) text and the UTF-8 that the rest of the program uses. Paths and names go
// to Windows as wide strings: its narrow calls would read them in the ANSI code page.
#include <optional>
#include <string>
#include <string_view>

namespace naru {

/// `text` as UTF-16; empty when it is not valid UTF-8.
[[nodiscard]] std::optional<std::wstring> WideFromUtf8(std::string_view text);

/// `text` as UTF-8; a lone surrogate becomes U+FFFD.
[[nodiscard]] std::string Utf8FromWide(std::wstring_view text);

}  // namespace naru
