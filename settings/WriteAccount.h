#pragma once
// The account of a write in words: which groups the sensor holds now, which it does not, which
// it refused and which nobody can tell yet. The window's message, naructl's output and the job
// log all say it the same way.
#include <string>
#include <vector>

#include "link/WriteOutcome.h"

namespace naru::settings {

/// The lines for a person, one per kind that occurs, in this order:
///   "Written: filter time and message interval."
///   "Refused by the sensor: transmission mode (status 1)." (or "... the password (status 1)")
///   "Not written: prefix and postfix."
///   "Unknown (sent, but no answer came; the sensor may hold the old or the new value): line speed."
/// Nothing for an operation without groups.
[[nodiscard]] std::vector<std::string> AccountLines(const WriteOutcome& outcome);

/// One line of all AccountLines, joined by spaces.
[[nodiscard]] std::string AccountText(const WriteOutcome& outcome);

/// The refusal in words, or empty: "refused by the sensor: transmission mode (status 1)", "refused
/// by the sensor: the password (status 1)".
[[nodiscard]] std::string RefusalText(const WriteOutcome& outcome);

}  // namespace naru::settings
