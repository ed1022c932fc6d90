#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/Interrupt.h"
#include "cli/platform/Terminal.h"

namespace naru::cli {

namespace {

/// Writes `text` to `stream` and flushes it. A stream whose reader has gone (a pipe into `head`
/// that has ended) drops the text: that is no crash, but the user is gone, so the command stops
/// as after Ctrl-C. The stream's error is cleared so that the next line is tried again.
void Emit(const std::string& text, std::FILE* stream) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  if (!written) {
    if (errno == EPIPE) interrupt::OutputClosed();
    std::clearerr(stream);
  }
}

}  // namespace

void PrintLine(std::string_view line) {
  // One write for the line and its end: lines printed by the threads of several ports never mix.
  std::string whole(line);
  whole += '\n';
  Emit(whole, stdout);
}

void ReportNote(std::string_view message) { ReportError(message); }

void ReportError(std::string_view message) {
  std::string line = "naructl: ";
  for (const char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  Emit(line, stderr);
}

std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

namespace {

/// The length of the valid UTF-8 sequence at the start of `s` for a character from U+00A0 up
/// (no C1 control, no overlong form, no surrogate, nothing past U+10FFFF); 0 when there is none.
std::size_t PrintableUtf8Length(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) length = 2, cp = b & 0x1Fu;
  else if (b >= 0xE0 && b <= 0xEF) length = 3, cp = b & 0x0Fu;
  else if (b >= 0xF0 && b <= 0xF4) length = 4, cp = b & 0x07u;
  else return 0;
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  const std::uint32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool TerminalIsUtf8() {
  static const bool utf8 = platform::OutputTakesUtf8();
  return utf8;
}

}  // namespace

std::string TerminalUtf8(std::string_view text) {
  if (!TerminalIsUtf8()) return Printable(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = PrintableUtf8Length(text.substr(i));
    if (length != 0) {
      out += text.substr(i, length);
      i += length;
    } else {
      out += Printable(text.substr(i, 1));
      ++i;
    }
  }
  return out;
}

std::string Tenths(std::uint32_t tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

}  // namespace naru::cli
