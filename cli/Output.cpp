#include "cli/Output.h"

#include <cerrno>
#include <cstdio>

#include "cli/Interrupt.h"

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

std::string Tenths(std::uint32_t tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

}  // namespace naru::cli
