/*
 * Turns the arguments that follow a command name into CommandArgs in two stages. A loop sorts each
 * argument into positionals, global switches, the command's flags and its value options. Checks on
 * the collected options then apply the command's port rules, move --timeout-ms, --port and --ports
 * into typed fields, and erase them from options. Whatever is left in options belongs to the
 * command's own code.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "link/PortList.h"

namespace naru::cli {

namespace {

// --timeout-ms, --ports and --port take a value for every command; whether this command may use
// them is decided after the loop.
bool TakesValue(const Command& command, std::string_view name) {
  return name == "--timeout-ms" || name == "--ports" || name == "--port" ||
         std::find(command.valueOptions.begin(), command.valueOptions.end(), name) != command.valueOptions.end();
}

bool IsFlag(const Command& command, std::string_view name) {
  return std::find(command.flagOptions.begin(), command.flagOptions.end(), name) != command.flagOptions.end();
}

/// An option that looks like it carries a password. Its value is never repeated in a message.
bool LooksLikePasswordOption(std::string_view name) {
  // Any other name containing "pass" or "pw" counts, e.g. "--password" or "--pw".
  if (name == "--password-stdin") return false;  // a switch of the writing commands, no value
  return name.find("pass") != std::string_view::npos || name.find("pw") != std::string_view::npos;
}

/// Port names as the user may type them: "com3", "Com3-cOM5" are COM3 and COM3-COM5.
std::string UpperCasePortNames(std::string text) {
  // Only ASCII a-z change, regardless of locale; digits and dashes pass through.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

bool ParseNumber(std::string_view text, long long min, long long max, long long& out) noexcept {
  // std::from_chars would accept a leading minus, so the first character must be a digit; this
  // also rejects "+5", " 5" and empty text.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text such as "12ms"; an overflowing value gives
  // result_out_of_range. On any failure out keeps its old value.
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

bool NumberOption(const CommandArgs& args, std::string_view name, long long min, long long max, long long fallback,
                  long long& out, std::string& error) {
  const auto it = args.options.find(name);
  if (it == args.options.end()) {
    out = fallback;
    return true;
  }
  if (ParseNumber(it->second, min, max, out)) return true;
  error = std::string(name) + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
          ", not '" + it->second + "'";
  return false;
}

ParseResult ParseCommandArgs(const Command& command, std::span<const std::string_view> arguments, CommandArgs& out,
                             std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    // A lone "-" is positional, while "-5" reaches the option checks and fails as unknown unless
    // it comes after "--".
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      out.positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help is returned at once, so arguments after it, even invalid ones, are never looked at.
    if (arg == "--help" || arg == "-h") return ParseResult::Help;
    if (arg == "--json") {
      out.json = true;
      continue;
    }
    if (arg == "--all-ports") {
      out.allPorts = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    // A flag written with "=value" skips this branch and, not being a value option, is reported as
    // unknown.
    if (equals == std::string_view::npos && IsFlag(command, name)) {
      out.flags.emplace(name);
      continue;
    }
    // This runs before the unknown-option message, which quotes the whole argument, so
    // "--password=secret" is refused without printing the secret.
    if (!TakesValue(command, name) && LooksLikePasswordOption(name)) {
      error = std::string(kNoPasswordArgument);
      return ParseResult::Error;
    }
    if (!TakesValue(command, name)) {
      error = "unknown option '" + std::string(arg) + "' for '" + std::string(command.name) + "'";
      return ParseResult::Error;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as it is, even with a leading dash: "--port --json" makes
      // "--json" the port.
      value = arguments[++i];
    } else {
      error = "option " + std::string(name) + " wants a value";
      return ParseResult::Error;
    }
    out.options[std::string(name)] = std::move(value);
  }

  if (command.portOptions == PortOptions::None && out.options.contains("--timeout-ms")) {
    error = "'" + std::string(command.name) + "' talks to no sensor; it takes no --timeout-ms";
    return ParseResult::Error;
  }
  long long timeout = 0;
  // The fallback is the timeoutMs already in out, so the caller's default stays when the option is
  // absent; the 0..INT_MAX range keeps the int cast lossless.
  if (!NumberOption(out, "--timeout-ms", 0, INT_MAX, out.timeoutMs, timeout, error)) return ParseResult::Error;
  out.timeoutMs = static_cast<int>(timeout);
  out.options.erase("--timeout-ms");

  if (command.portOptions == PortOptions::None &&
      (out.options.contains("--port") || out.options.contains("--ports") || out.allPorts)) {
    error = "'" + std::string(command.name) + "' talks to no sensor; it takes no --port, --ports or --all-ports";
    return ParseResult::Error;
  }
  if (command.portOptions == PortOptions::One && (out.options.contains("--ports") || out.allPorts)) {
    error = "'" + std::string(command.name) + "' works with one sensor at a time; name it with --port COMn, not " +
            (out.allPorts ? "--all-ports" : "--ports");
    return ParseResult::Error;
  }
  const auto list = out.options.find("--ports");
  const auto one = out.options.find("--port");
  // Counts the port selectors given; e.g. --port COM3 together with --all-ports counts 2.
  if (static_cast<int>(list != out.options.end()) + static_cast<int>(one != out.options.end()) +
          static_cast<int>(out.allPorts) >
      1) {
    error = "give one of --port, --ports and --all-ports, not several";
    return ParseResult::Error;
  }
  if (list != out.options.end()) {
    auto ports = ParsePortList(UpperCasePortNames(list->second), error);
    if (!ports) {
      (void)ParsePortList(list->second, error);  // the message quotes the list as it was given
      return ParseResult::Error;
    }
    out.ports = std::move(*ports);
    out.options.erase(list);
  }
  if (one != out.options.end()) {
    auto ports = ParsePortList(UpperCasePortNames(one->second), error);
    // Text that parses but not to exactly one port gets the hint about --ports.
    if (!ports || ports->size() != 1) {
      error =
          "--port wants a port name COM1..COM255, not '" + one->second + "'" + (ports ? "; --ports takes a list" : "");
      return ParseResult::Error;
    }
    out.port = ports->front();
    out.options.erase(one);
  }

  if (out.positional.size() < command.minPositional || out.positional.size() > command.maxPositional) {
    error = "wrong number of arguments; usage: naructl " + std::string(command.usage);
    return ParseResult::Error;
  }
  return ParseResult::Ok;
}

}  // namespace naru::cli
