#pragma once
// naructl's console: which standard streams are a terminal, a password typed without echo, the
// program's arguments and its console output as UTF-8. One implementation per platform.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace naru::cli::platform {

enum class StandardStream { Input, Output, Error };

/// True when `stream` is an interactive terminal (a console on Windows), not a pipe or a file.
[[nodiscard]] bool IsTerminal(StandardStream stream);

/// Makes the console show UTF-8 output as such (Windows' console would read it in its own code
/// page) and sets the streams up as the commands expect them. Call once at start.
void PrepareConsole();

/// True when the user's terminal shows UTF-8 text as such: on POSIX when the locale's character
/// set is UTF-8; on Windows once PrepareConsole has set the console's code page (and for a pipe
/// or a file, which take the bytes).
[[nodiscard]] bool OutputTakesUtf8();

/// The program's arguments after its name, as UTF-8 whatever the system's code page.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// Switches the echo of typed characters off on the terminal of standard input; the returned
/// function switches it back on (and ends the line that the unechoed Enter left). Empty when
/// standard input is no terminal or the echo could not be changed.
[[nodiscard]] std::function<void()> SwitchEchoOff();

/// Reads one byte of standard input without buffering, so that the rest stays unread: 1 read,
/// 0 the end of input, -1 an error. A read interrupted by a signal is made again.
[[nodiscard]] int ReadInputByte(char& byte);

/// Writes `text` to standard error directly, without the C library's buffers (a prompt).
void WriteError(std::string_view text) noexcept;

}  // namespace naru::cli::platform
