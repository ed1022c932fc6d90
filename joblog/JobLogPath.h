#pragma once
#include <string>

namespace naru::joblog {

/// Where the job log lives: $XDG_DATA_HOME/naru/jobs.sqlite, or ~/.local/share/naru/jobs.sqlite
/// when XDG_DATA_HOME is unset or not an absolute path. Empty when neither it nor HOME is set.
[[nodiscard]] std::string DefaultJobLogPath();

}  // namespace naru::joblog
