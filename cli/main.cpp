// naructl: the sensor link on the command line. Finds the command and hands it its arguments.
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "link/Trace.h"
#include "naru/Version.h"

namespace {

using naru::cli::Command;

constexpr std::string_view kOverviewHead =
    "Usage: naructl COMMAND [OPTIONS]\n"
    "\n"
    "Talks to a NARU fuel level sensor on a serial port. The sensor is looked for on COM1..COM255 at\n"
    "every line speed, as the configurator does. With NARU_PORT_DIR=DIR, COMn is DIR/COMn.\n"
    "\n"
    "Commands:\n";

constexpr std::string_view kOverviewTail =
    "\n"
    "Options of every command:\n"
    "  --json           print one JSON object per result, one per line\n"
    "  --timeout-ms MS  keep looking for the sensor for MS ms (default 3000); one full pass over\n"
    "                   the ports always runs\n"
    "  --ports LIST     serve the sensor on each of these ports side by side, e.g. COM1,COM3-COM8\n"
    "  --all-ports      serve every sensor found on the ports present, side by side\n"
    "                   (every command but live, firmware and log). Each sensor gets one JSON\n"
    "                   line as it finishes: port, serial, result (ok, failed, no-sensor, mismatch,\n"
    "                   password, interrupted; a write's own result, see its --help), error and\n"
    "                   the command's keys; then a summary line\n"
    "                   {\"summary\":true, ports, sensors, ok, failed, interrupted, wallMs, exitCode}\n"
    "  -h, --help       this text; 'naructl COMMAND --help' for one command\n"
    "  --version        the version of naructl (alone, without a command)\n"
    "\n"
    "Exit status: 0 success, 1 an operation or a file write failed (a write: nothing was written),\n"
    "2 wrong usage, 3 no sensor answered (ports that exist but may not be opened, or that another\n"
    "program holds, are named on standard error with the fix), 4 what was read back after a write\n"
    "differs from what was written, 5 no password or not the sensor's, 6 a write was partly written\n"
    "(some settings are on the sensor, others not or unknown), 130 interrupted: Ctrl-C, termination,\n"
    "a closed terminal or a closed output (a write stops after the exchange in progress, reads back\n"
    "what it left and logs it; a second signal skips the read back). With --ports or --all-ports:\n"
    "0 when every sensor succeeded, 130 after an interrupt, otherwise the highest status of a sensor\n"
    "(so 6 before 5 before 4 before 3 before 1); 3 when no sensor answered at all.\n"
    "NARU_TRACE=FILE (or - for standard error) writes the diagnostic trace.";

void PrintOverview() {
  std::string text(kOverviewHead);
  for (const Command* command : naru::cli::AllCommands()) {
    text += "  " + std::string(command->name);
    text.append(command->name.size() < 15 ? 15 - command->name.size() : 1, ' ');
    text += std::string(command->summary) + "\n";
  }
  text += kOverviewTail;
  naru::cli::PrintLine(text);
}

void PrintCommandHelp(const Command& command) {
  std::string summary(command.summary);
  if (!summary.empty() && summary.front() >= 'a' && summary.front() <= 'z')
    summary.front() = static_cast<char>(summary.front() - 'a' + 'A');
  std::string text = "Usage: naructl " + std::string(command.usage) + "\n\n" + summary + ".\n";
  if (!command.details.empty()) text += std::string(command.details) + "\n";
  if (command.moreHelp != nullptr) text += command.moreHelp() + "\n";
  text += "See 'naructl --help' for the options of every command and the exit status.";
  naru::cli::PrintLine(text);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace naru::cli;
  naru::trace::InitFromEnvironment();
  interrupt::Install();

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : argc), argv + argc);
  if (args.empty()) {
    ReportError("no command given; try 'naructl --help'");
    return kExitUsage;
  }
  if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
    PrintOverview();
    return kExitOk;
  }
  if (args.front() == "--version") {
    PrintLine(std::string("naructl ") + naru::kVersion);
    return kExitOk;
  }
  const Command* command = FindCommand(args.front());
  if (command == nullptr) {
    ReportError("unknown command '" + Printable(args.front()) + "'; try 'naructl --help'");
    return kExitUsage;
  }

  CommandArgs parsed;
  std::string error;
  switch (ParseCommandArgs(*command, std::span(args).subspan(1), parsed, error)) {
    case ParseResult::Help: PrintCommandHelp(*command); return kExitOk;
    case ParseResult::Error: ReportError(Printable(error)); return kExitUsage;
    case ParseResult::Ok: break;
  }
  const int rc = command->run(parsed);
  if (rc == kExitInterrupted) ReportError("interrupted");
  return rc;
}
