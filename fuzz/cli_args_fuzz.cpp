// Fuzzes naructl's argument parsing: the input, split at zero bytes, is the command line after
// "naructl". The command is looked up as main does, its arguments parsed, the live command's
// numeric options read, and errors made printable. Checks: a parsed line has its shared options
// in range, only the command's own value options and a positional count the command accepts; an
// error comes with a message; what reaches the terminal is printable ASCII.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "fuzz/FuzzInput.h"

namespace {

using naru::fuzz::Check;

void CheckPrintable(const std::string& text) {
  for (const char c : text) Check(c >= 0x20 && c <= 0x7E);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace naru::cli;
  std::vector<std::string_view> args;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const auto end = text.find('\0');
    args.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  if (args.empty()) return 0;

  const Command* command = FindCommand(args.front());
  if (command == nullptr) {
    CheckPrintable(Printable(args.front()));
    return 0;
  }
  CommandArgs parsed;
  std::string error;
  switch (ParseCommandArgs(*command, std::span(args).subspan(1), parsed, error)) {
    case ParseResult::Help: return 0;
    case ParseResult::Error:
      Check(!error.empty());
      CheckPrintable(Printable(error));
      return 0;
    case ParseResult::Ok: break;
  }
  Check(parsed.timeoutMs >= 0);
  Check(parsed.positional.size() >= command->minPositional && parsed.positional.size() <= command->maxPositional);
  for (const auto& [name, value] : parsed.options) {
    bool known = false;
    for (const std::string_view option : command->valueOptions) known = known || option == name;
    Check(known);
  }
  // The live command's own numbers, read as it reads them.
  long long count = 0, interval = 0;
  if (NumberOption(parsed, "--count", 1, LLONG_MAX, 0, count, error)) Check(count == 0 || count >= 1);
  else Check(!error.empty());
  if (NumberOption(parsed, "--interval-ms", 0, INT_MAX, 2000, interval, error))
    Check(interval >= 0 && interval <= INT_MAX);
  else Check(!error.empty());
  return 0;
}
