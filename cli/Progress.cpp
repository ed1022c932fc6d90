/*
 * Progress lines go to standard error only when it is a terminal, decided once.
 */
#include "cli/Progress.h"

#include "cli/Output.h"
#include "cli/platform/Terminal.h"

namespace naru::cli::progress {

bool Shown() {
  static const bool shown = platform::IsTerminal(platform::StandardStream::Error);
  return shown;
}

void Say(std::string_view text) {
  if (Shown()) ReportNote(text);
}

}  // namespace naru::cli::progress
