#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace naru::cli {

/// Writes one line of results to standard output and flushes it, so that a script reading a
/// pipe sees each result when it is made.
void PrintLine(std::string_view line);

/// Reports an error as one line "naructl: MESSAGE" on standard error (line breaks in the message
/// become spaces).
void ReportError(std::string_view message);

/// Reports a change of state that is not a failure (a sensor lost and found again) the same way,
/// so that standard output keeps only results.
void ReportNote(std::string_view message);

/// The bytes for a terminal: printable ASCII as it is, every other byte as \xNN, so that a
/// sensor's text can never send control sequences to the user's terminal.
[[nodiscard]] std::string Printable(std::string_view bytes);

/// UTF-8 text for the terminal, in its encoding: when the locale's character set is UTF-8, every
/// character as it is but control characters (C0, DEL, C1), backslashes and bytes that are no
/// valid UTF-8, which become \xNN; in any other character set, Printable(text).
[[nodiscard]] std::string TerminalUtf8(std::string_view text);

/// A count of tenths as a decimal number: 1234 -> "123.4", 5 -> "0.5", 0 -> "0.0".
[[nodiscard]] std::string Tenths(std::uint32_t tenths);

}  // namespace naru::cli
