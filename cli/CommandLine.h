#pragma once
#include <span>
#include <string>
#include <string_view>

#include "cli/Command.h"

namespace naru::cli {

enum class ParseResult { Ok, Help, Error };

/// Splits the arguments after the command name into `out`. Accepts `--json`, `--timeout-ms MS`,
/// `--help`/`-h`, the command's own flags, its value options (as `--name VALUE` or `--name=VALUE`) and `--`
/// before positional arguments that start with a dash. On Error, `error` says what was wrong.
[[nodiscard]] ParseResult ParseCommandArgs(const Command& command, std::span<const std::string_view> arguments,
                                           CommandArgs& out, std::string& error);

/// Reads a whole decimal number in [min, max]; false for anything else (signs, spaces, overflow).
[[nodiscard]] bool ParseNumber(std::string_view text, long long min, long long max, long long& out) noexcept;

/// Reads the value option `name` of `args` as a number in [min, max]; `fallback` when absent.
/// False with `error` set when the option is present but not such a number.
[[nodiscard]] bool NumberOption(const CommandArgs& args, std::string_view name, long long min, long long max,
                                long long fallback, long long& out, std::string& error);

}  // namespace naru::cli
