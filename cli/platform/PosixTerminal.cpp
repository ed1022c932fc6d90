/*
 * Implements the console functions on POSIX: streams are tested with isatty, UTF-8 output is
 * judged from the locale's codeset, echo is switched by saving and restoring the termios flags of
 * standard input, and input and error output go through read and write directly, so nothing sits
 * in a buffer.
 */
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "cli/platform/Terminal.h"

namespace naru::cli::platform {

bool IsTerminal(StandardStream stream) {
  const int fd = stream == StandardStream::Input    ? STDIN_FILENO
                 : stream == StandardStream::Output ? STDOUT_FILENO
                                                    : STDERR_FILENO;
  return ::isatty(fd) != 0;
}

void PrepareConsole() {}  // a POSIX terminal takes the bytes as they are

bool OutputTakesUtf8() {
  // Adopts the environment's locale, so nl_langinfo reports the user's codeset rather than that of
  // the default C locale.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // Skips the program name: argc 3 yields argv[1] and argv[2], while argc 0 gives an empty range.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : argc), argv + argc);
}

std::function<void()> SwitchEchoOff() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return {};
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return {};
  return [saved] {
    (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    WriteError("\n");  // the Enter that was not echoed
  };
}

int ReadInputByte(char& byte) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? 1 : n == 0 ? 0 : -1;
  }
}

void WriteError(std::string_view text) noexcept { (void)!::write(STDERR_FILENO, text.data(), text.size()); }

}  // namespace naru::cli::platform
