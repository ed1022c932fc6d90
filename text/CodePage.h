#pragma once
// The sensor keeps texts as 8-bit characters. The program shows them as Unicode; the 8-bit code
// page used here is ISO 8859-1, so each character up to U+00FF is one byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace naru::text {

/// A character that a text field of the sensor cannot hold as typed.
struct UnstorableChar {
  std::string utf8;         ///< the character as it appears in the text (the stray byte when malformed)
  std::uint32_t codePoint;  ///< its code point; for a malformed UTF-8 sequence, the stray byte
  bool malformed = false;
};

/// The first character of `utf8` that a zero-padded 8-bit text field cannot hold exactly: one
/// beyond the code page, the zero character (it would end the field early), or a malformed UTF-8
/// sequence. Nothing when every character fits.
[[nodiscard]] std::optional<UnstorableChar> FindUnstorableChar(std::string_view utf8);

/// The message that refuses a text because of `c`, naming the character.
[[nodiscard]] std::string UnstorableCharMessage(const UnstorableChar& c);

/// UTF-8 text to 8-bit bytes, one byte per character, exactly or not at all: nothing when
/// FindUnstorableChar finds a character. No character is ever replaced by another.
[[nodiscard]] std::optional<std::string> Utf8ToCodePage(std::string_view utf8);
/// 8-bit bytes to UTF-8 text.
[[nodiscard]] std::string CodePageToUtf8(std::string_view bytes);
/// The number of characters (code points) in UTF-8 text; a malformed byte counts as one.
[[nodiscard]] std::size_t Utf8Length(std::string_view utf8);

}  // namespace naru::text
