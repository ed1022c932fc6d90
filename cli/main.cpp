// naructl: the sensor link on the command line. Finds the command and hands it its arguments.
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Environment.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/platform/Terminal.h"
#include "link/Trace.h"
#include "naru/Version.h"

namespace {

using naru::cli::Command;

// Head of the general help; PrintOverview puts the command list between it and kOverviewTail.
constexpr std::string_view kOverviewHead =
    "Usage: naructl COMMAND [OPTIONS]\n"
    "\n"
    "Talks to a NARU fuel level sensor on a serial port. The sensor is looked for on COM1..COM255 at\n"
    "every line speed, as the configurator does (see Serial ports below).\n"
    "\n"
    "Commands:\n";

// The options, results and exit statuses every command shares; the serial-port help and the
// environment and file lists follow it.
constexpr std::string_view kOverviewTail =
    "\n"
    "Options of every command (those that a command's usage line lists):\n"
    "  --json           print one JSON object per result, one per line\n"
    "  --timeout-ms MS  keep looking for the sensor for MS ms (default 3000); one full pass over\n"
    "                   the ports always runs. With --ports or --all-ports a port whose device\n"
    "                   does not exist, or whose line stayed silent through that pass, is not\n"
    "                   searched again: it is no-sensor at once\n"
    "  --port COMn      the sensor on this port alone (any case: com3 is COM3)\n"
    "  --ports LIST     serve the sensor on each of these ports side by side, e.g. COM1,COM3-COM8\n"
    "  --all-ports      serve every sensor found on the ports present, side by side\n"
    "  -h, --help       this text; 'naructl COMMAND --help' for one command\n"
    "  --version        the version of naructl (alone, without a command)\n"
    "\n"
    "Results:\n"
    "  Each sensor gets one line with --json, with the same keys on one sensor and on many: port,\n"
    "  serial (8 hexadecimal digits, or empty when the sensor did not give it), result, error (empty\n"
    "  on success), then the command's own keys (see its --help). The result is one of: ok, failed,\n"
    "  no-sensor (a port of --ports where no sensor answered), mismatch (read back differs),\n"
    "  password (no password), usage (the command does not fit this sensor: a value it does not\n"
    "  take, or a file that another sensor of the run would be saved to), interrupted; a write's\n"
    "  own words besides: partly written, refused (wrong password), stopped. Without --json a failed\n"
    "  command prints nothing on standard output, but a write its account. A number is a JSON number in every command\n"
    "  (baudRate too). With --ports or --all-ports the sensors' lines come as each finishes, then\n"
    "  {\"summary\":true, ports, sensors, noSensor, ok, failed, interrupted, wallMs, exitCode}:\n"
    "  sensors counts the sensors that answered, noSensor the named ports where none did.\n"
    "  On a terminal, standard error shows progress: each sensor as it finishes, which sensors a\n"
    "  run still waits for, the group a write is sending. Never in a pipe or a file.\n"
    "\n"
    "Exit status: 0 success, 1 an operation or a file write failed (a write: nothing was written),\n"
    "2 wrong usage, 3 no sensor answered (ports that exist but may not be opened, or that another\n"
    "program holds, are named on standard error with the fix), 4 what was read back after a write\n"
    "differs from what was written, 5 no password or not the sensor's, 6 a write was partly written\n"
    "(some settings are on the sensor, others not or unknown), 130 interrupted: Ctrl-C, termination,\n"
    "a closed terminal or a closed output (a write stops after the exchange in progress, reads back\n"
    "what it left and logs it; a second signal skips the read back). With --ports or --all-ports:\n"
    "0 when every sensor that answered succeeded (ports of the list without a sensor do not count:\n"
    "COM1-COM12 with 8 sensors that succeed is 0), 130 after an interrupt, otherwise the highest\n"
    "status of a sensor (so 6 before 5 before 4 before 1); 3 when no sensor answered at all.\n"
    "\n";

// Builds the whole help in one string and prints it with a single PrintLine call: head, one line
// per command, tail, serial-port help, environment variables, then files.
void PrintOverview() {
  std::string text(kOverviewHead);
  for (const Command* command : naru::cli::AllCommands()) {
    text += "  " + std::string(command->name);
    // Pads names to a 15-character column so the summaries line up: a 4-character name gets 11
    // spaces, while a name of 15 or more still gets one space.
    text.append(command->name.size() < 15 ? 15 - command->name.size() : 1, ' ');
    text += std::string(command->summary) + "\n";
  }
  text += kOverviewTail;
  text += naru::cli::SerialPortsHelp();
  // Every variable and file the program reads, from the list that the code keeps.
  const auto entries = [&text](std::string_view heading, std::span<const naru::cli::EnvironmentEntry> list) {
    text += "\n" + std::string(heading) + ":\n";
    for (const naru::cli::EnvironmentEntry& entry : list) {
      text += "  " + std::string(entry.name) + "\n";
      std::string_view rest = entry.text;
      // Splits an entry's text at each '\n' and indents every line by six spaces; "a\nb" and
      // "a\nb\n" both give two lines, with no empty line after a trailing newline.
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        text += "      " + std::string(rest.substr(0, end)) + "\n";
        // When no '\n' is left, substr above took the rest, so `rest` is emptied and the loop
        // ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      }
    }
  };
  entries("Environment", naru::cli::EnvironmentVariables());
  entries("Files", naru::cli::Files());
  // The last thing appended always ends in '\n' (at least the "Files" heading does), so pop_back
  // never empties the string or removes text.
  text.pop_back();  // PrintLine ends the line
  naru::cli::PrintLine(text);
}

// Turns an ASCII lowercase first letter of the summary into a capital and adds a full stop: "reads
// the profile" becomes "Reads the profile.".
void PrintCommandHelp(const Command& command) {
  std::string summary(command.summary);
  if (!summary.empty() && summary.front() >= 'a' && summary.front() <= 'z')
    summary.front() = static_cast<char>(summary.front() - 'a' + 'A');
  std::string text = "Usage: naructl " + std::string(command.usage) + "\n\n" + summary + ".\n";
  if (!command.details.empty()) text += std::string(command.details) + "\n";
  // moreHelp may be null; when set, its text follows the details.
  if (command.moreHelp != nullptr) text += command.moreHelp() + "\n";
  text += "See 'naructl --help' for the options of every command and the exit status.";
  naru::cli::PrintLine(text);
}

}  // namespace

// Console, trace and interrupt handling are set up before the arguments are read, so every command
// runs with them in place.
int main(int argc, char** argv) {
  using namespace naru::cli;
  platform::PrepareConsole();
  naru::trace::InitFromEnvironment();
  interrupt::Install();

  const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
  // The views point into `arguments`, which lives until main returns.
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  if (args.empty()) {
    ReportError("no command given; try 'naructl --help'");
    return kExitUsage;
  }
  // Help is recognised here only as the first argument; "naructl COMMAND --help" goes to the
  // parser, which answers Help.
  if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
    PrintOverview();
    return kExitOk;
  }
  // A --version placed after a command is left to that command's parser.
  if (args.front() == "--version") {
    PrintLine(std::string("naructl ") + naru::kVersion);
    return kExitOk;
  }
  const Command* command = FindCommand(args.front());
  if (command == nullptr) {
    // The unknown name is passed through Printable before it reaches standard error.
    ReportError("unknown command '" + Printable(args.front()) + "'; try 'naructl --help'");
    return kExitUsage;
  }

  CommandArgs parsed;
  std::string error;
  // subspan(1) drops the command name, so the parser sees only the command's own arguments.
  switch (ParseCommandArgs(*command, std::span(args).subspan(1), parsed, error)) {
    case ParseResult::Help: PrintCommandHelp(*command); return kExitOk;
    case ParseResult::Error: ReportError(Printable(error)); return kExitUsage;
    case ParseResult::Ok: break;
  }
  const int rc = command->run(parsed);
  // An interrupted command gets one "interrupted" line on standard error, whatever it printed
  // itself; its return code is still the exit status, unchanged.
  if (rc == kExitInterrupted) ReportError("interrupted");
  return rc;
}
