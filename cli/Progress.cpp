#include "cli/Progress.h"

#include <unistd.h>

#include "cli/Output.h"

namespace naru::cli::progress {

bool Shown() {
  static const bool shown = ::isatty(STDERR_FILENO) != 0;
  return shown;
}

void Say(std::string_view text) {
  if (Shown()) ReportNote(text);
}

}  // namespace naru::cli::progress
