#include "text/CodePage.h"

#include <cstdio>

namespace naru::text {
namespace {

constexpr long kMalformed = -1;

/// Decodes one code point at `pos`, advancing it. A malformed sequence (a stray or missing
/// continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF) gives kMalformed
/// and consumes one byte.
long DecodeOne(std::string_view s, std::size_t& pos) {
  const auto lead = static_cast<std::uint8_t>(s[pos]);
  std::size_t extra = 0;
  long cp = 0;
  long smallest = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    smallest = 0x10000;
  } else {
    ++pos;
    return kMalformed;
  }
  if (pos + extra >= s.size()) {
    ++pos;
    return kMalformed;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(s[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kMalformed;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kMalformed;
  }
  pos += extra + 1;
  return cp;
}

/// Characters that show nothing on their own (controls, combining marks, zero-width and
/// direction marks): the message names them by code rather than between quotes.
bool ShowsOnItsOwn(std::uint32_t cp) {
  const struct {
    std::uint32_t first, last;
  } kInvisible[] = {{0x0000, 0x001F}, {0x007F, 0x009F}, {0x0300, 0x036F}, {0x1AB0, 0x1AFF},
                    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},
                    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}};
  for (const auto& range : kInvisible)
    if (cp >= range.first && cp <= range.last) return false;
  return true;
}

/// One byte of a zero-padded field holds it: a code point of the code page other than the zero
/// that ends the field.
bool FitsAField(long cp) { return cp > 0 && cp <= 0xFF; }

}  // namespace

std::optional<UnstorableChar> FindUnstorableChar(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const long cp = DecodeOne(utf8, pos);
    if (FitsAField(cp)) continue;
    UnstorableChar found{std::string(utf8.substr(start, pos - start)), static_cast<std::uint32_t>(cp), false};
    if (cp == kMalformed) {
      found.codePoint = static_cast<std::uint8_t>(utf8[start]);
      found.malformed = true;
    }
    return found;
  }
  return std::nullopt;
}

std::string UnstorableCharMessage(const UnstorableChar& c) {
  char code[16];
  std::string named;
  if (c.malformed) {
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(c.codePoint));
    named = "The byte " + std::string(code) + " is not a character and";
  } else if (ShowsOnItsOwn(c.codePoint)) {
    named = "The character \"" + c.utf8 + "\"";
  } else {
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.codePoint));
    named = "The character " + std::string(code);
  }
  return named +
         " cannot be stored in the sensor. Use letters, digits and symbols of ISO 8859-1 (Western European) only.";
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const long cp = DecodeOne(utf8, pos);
    if (!FitsAField(cp)) return std::nullopt;
    out.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
  }
  return out;
}

std::string CodePageToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeOne(utf8, pos);
  return count;
}

}  // namespace naru::text
