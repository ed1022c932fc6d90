/*
 * Converts between UTF-8 and a one-byte code page whose byte values are the first 256 code points,
 * and counts the code points in UTF-8 text.
 */
#include "app/core/CodePage.h"

#include <cstdint>

namespace naru::app {
namespace {

/// Decodes one code point at `pos`, advancing it; returns -1 for a malformed sequence (one byte
/// consumed).
long DecodeOne(std::string_view s, std::size_t& pos) {
  const auto lead = static_cast<std::uint8_t>(s[pos]);
  std::size_t extra = 0;
  long cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return -1;
  }
  // A sequence whose continuation bytes would run past the end is malformed; only its lead byte is
  // consumed, so the next call starts one byte later.
  if (pos + extra >= s.size()) {
    ++pos;
    return -1;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(s[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const long cp = DecodeOne(utf8, pos);
    // Code points above 0xFF, and malformed bytes, become '?': "é" (U+00E9) gives the single byte
    // 0xE9, while "€" gives '?'.
    out.push_back(cp >= 0 && cp <= 0xFF ? static_cast<char>(static_cast<unsigned char>(cp)) : '?');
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
      // Bytes from 0x80 up become two-byte UTF-8: 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  // A malformed byte counts as one character, matching the single '?' that Utf8ToCodePage makes
  // for it.
  for (std::size_t pos = 0; pos < utf8.size(); ++count) DecodeOne(utf8, pos);
  return count;
}

}  // namespace naru::app
