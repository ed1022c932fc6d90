#pragma once
#include <span>

#include "cli/Command.h"

namespace naru::cli {

#define NARU_CLI_COMMAND(name) extern const Command name;
#include "cli/CommandList.h"
#undef NARU_CLI_COMMAND

/// Every command, in the order of CommandList.h.
[[nodiscard]] std::span<const Command* const> AllCommands() noexcept;

/// The command of that name, or null.
[[nodiscard]] const Command* FindCommand(std::string_view name) noexcept;

}  // namespace naru::cli
