#pragma once
// What naructl reads besides its arguments: the environment variables and the files, in one place,
// so that its help and manual page list every one (a test checks the sources against it).
#include <span>
#include <string_view>

namespace naru::cli {

struct EnvironmentEntry {
  std::string_view name;  ///< a variable ("NARU_PORT_DIR") or a file ("~/.config/naru/firmware.conf")
  std::string_view text;  ///< what it does, one or more lines of at most 80 characters
};

/// Every environment variable that naructl (with the libraries it is made of) reads.
[[nodiscard]] std::span<const EnvironmentEntry> EnvironmentVariables() noexcept;

/// Every file that naructl reads or writes of its own accord (not those named on its command line).
[[nodiscard]] std::span<const EnvironmentEntry> Files() noexcept;

/// How COM names map to this system's serial devices, for the help (ends with a newline).
[[nodiscard]] std::string_view SerialPortsHelp() noexcept;

}  // namespace naru::cli
