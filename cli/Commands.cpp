/*
 * Builds a table of every command by expanding CommandList.h with a macro that emits each name's
 * address, and searches it in list order.
 */
#include "cli/Commands.h"

namespace naru::cli {

namespace {
#define NARU_CLI_COMMAND(name) &name,
const Command* const kCommands[] = {
#include "cli/CommandList.h"
};
#undef NARU_CLI_COMMAND
}  // namespace

std::span<const Command* const> AllCommands() noexcept { return kCommands; }

const Command* FindCommand(std::string_view name) noexcept {
  for (const Command* command : kCommands)
    if (command->name == name) return command;
  return nullptr;
}

}  // namespace naru::cli
