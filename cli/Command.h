#pragma once
// What every naructl command shares: its description for the dispatcher and its parsed arguments.
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace naru::cli {

/// Exit codes of naructl.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,        ///< an operation, a read or a file write failed; a write: nothing was written
  kExitUsage = 2,          ///< the command line was wrong
  kExitNoSensor = 3,       ///< no sensor answered within the search time
  kExitMismatch = 4,       ///< what was read back differs from what was written
  kExitPassword = 5,       ///< no password available, or it does not match the sensor's
  kExitPartlyWritten = 6,  ///< a write reached the sensor in part: some settings are written, others not (or unknown)
  kExitInterrupted = 130   ///< Ctrl-C, termination, a hang-up or a closed output
};

/// Arguments after the command name, already split into the shared options, the command's own
/// options and the positional arguments.
struct CommandArgs {
  bool json = false;
  /// How long to look for the sensor; the first full pass over the ports always completes.
  int timeoutMs = 3000;
  /// --ports: the ports to serve side by side, in scan order, each once. Empty without it.
  std::vector<int> ports;
  /// --all-ports: every port that is present, side by side.
  bool allPorts = false;
  /// --port COMn: the one sensor on that port, served as one sensor (0: none given).
  int port = 0;
  /// True with --ports or --all-ports: one sensor per port, each on its own thread (PortRunner).
  [[nodiscard]] bool ManyPorts() const noexcept { return allPorts || !ports.empty(); }
  /// The command's own value options, by name ("--count" -> "5").
  std::map<std::string, std::string, std::less<>> options;
  /// The command's own switches that were given ("--yes").
  std::set<std::string, std::less<>> flags;
  std::vector<std::string> positional;
};

struct CommandContext;

/// Which of --port, --ports and --all-ports a command takes.
enum class PortOptions {
  None,  ///< none: the command needs no sensor
  One,   ///< --port alone: the command works with one sensor
  Many,  ///< all three: one sensor, or many side by side
};

/// One command of naructl. Each lives in a file of its own and is listed in CommandList.h.
struct Command {
  std::string_view name;
  /// The synopsis after "naructl ", for --help.
  std::string_view usage;
  /// One line for the command overview.
  std::string_view summary;
  /// Extra lines for "naructl COMMAND --help" (may be empty).
  std::string_view details;
  /// The value options the command takes, besides the shared ones.
  std::span<const std::string_view> valueOptions;
  /// The switches (options without a value) the command takes.
  std::span<const std::string_view> flagOptions = {};
  std::size_t minPositional = 0;
  std::size_t maxPositional = 0;
  /// Runs the command; returns the exit code. Errors are reported through Fail() first.
  int (*run)(const CommandArgs& args);
  /// More lines for "naructl COMMAND --help" that are made from tables (may be null).
  std::string (*moreHelp)() = nullptr;
  PortOptions portOptions = PortOptions::Many;
};

/// True when the switch `name` ("--yes") was given.
[[nodiscard]] inline bool HasFlag(const CommandArgs& args, std::string_view name) {
  return args.flags.find(name) != args.flags.end();
}

}  // namespace naru::cli
