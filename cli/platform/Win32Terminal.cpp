#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "cli/platform/Terminal.h"
#include "link/platform/WideText.h"

namespace naru::cli::platform {
namespace {

HANDLE StandardHandle(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::Input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE);
}

/// UTF-8 bytes of console input not yet handed out: a typed character may take up to four.
std::string& PendingInput() {
  static std::string pending;
  return pending;
}

/// One character typed on the console (a surrogate pair whole) as UTF-8: 1, 0 at its end, -1.
int ReadConsoleCharacter(HANDLE input) {
  wchar_t units[2] = {};
  DWORD read = 0;
  if (::ReadConsoleW(input, units, 1, &read, nullptr) == 0) return -1;
  if (read == 0) return 0;
  DWORD count = 1;
  if (units[0] >= 0xD800 && units[0] <= 0xDBFF && ::ReadConsoleW(input, units + 1, 1, &read, nullptr) != 0 && read == 1)
    count = 2;
  if (units[0] == 0x1A) return 0;  // Ctrl-Z: the console's end of input
  PendingInput() += Utf8FromWide(std::wstring_view(units, count));
  return 1;
}

}  // namespace

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

void PrepareConsole() {
  // The texts are UTF-8; without this the console shows them in its OEM code page.
  (void)::SetConsoleOutputCP(CP_UTF8);
}

bool OutputTakesUtf8() {
  DWORD mode = 0;
  if (::GetConsoleMode(StandardHandle(StandardStream::Output), &mode) == 0) return true;  // a pipe or a file
  return ::GetConsoleOutputCP() == CP_UTF8;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // The narrow argv went through the ANSI code page, which loses what it cannot show.
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : argc), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::function<void()> SwitchEchoOff() {
  const HANDLE input = StandardHandle(StandardStream::Input);
  DWORD saved = 0;
  if (::GetConsoleMode(input, &saved) == 0) return {};
  if (::SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) == 0) return {};
  return [input, saved] {
    (void)::SetConsoleMode(input, saved);
    WriteError("\n");  // the Enter that was not echoed
  };
}

int ReadInputByte(char& byte) {
  const HANDLE input = StandardHandle(StandardStream::Input);
  std::string& pending = PendingInput();
  DWORD mode = 0;
  if (pending.empty() && ::GetConsoleMode(input, &mode) != 0) {
    // The console gives typed text as UTF-16 alone; its byte read knows only a code page.
    const int got = ReadConsoleCharacter(input);
    if (got <= 0) return got;
  }
  if (!pending.empty()) {
    byte = pending.front();
    pending.erase(0, 1);
    return 1;
  }
  DWORD read = 0;
  if (::ReadFile(input, &byte, 1, &read, nullptr) == 0)
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // the writer of the pipe has gone: its end
  return read == 1 ? 1 : 0;
}

void WriteError(std::string_view text) noexcept {
  const HANDLE error = StandardHandle(StandardStream::Error);
  DWORD mode = 0;
  DWORD written = 0;
  if (::GetConsoleMode(error, &mode) != 0) {
    const std::optional<std::wstring> wide = WideFromUtf8(text);
    if (wide) {
      (void)::WriteConsoleW(error, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr);
      return;
    }
  }
  (void)::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace naru::cli::platform
