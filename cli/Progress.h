#pragma once
// Progress for the person at a terminal: on standard error only, and only when it is a terminal,
// so that a script reading a pipe or a file never sees it.
#include <string_view>

namespace naru::cli::progress {

/// True when standard error is a terminal (decided once).
[[nodiscard]] bool Shown();

/// One line "naructl: TEXT" on standard error when Shown(); nothing otherwise.
void Say(std::string_view text);

}  // namespace naru::cli::progress
