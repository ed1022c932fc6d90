#pragma once
#include <string>

namespace naru::joblog {

/// Where the job log lives: $XDG_DATA_HOME/naru/jobs.sqlite, or ~/.local/share/naru/jobs.sqlite
/// when XDG_DATA_HOME is unset or not an absolute path. Empty when neither it nor HOME is set.
/// On Windows: naru\jobs.sqlite in the user's local application data folder
/// (%LOCALAPPDATA%\naru\jobs.sqlite); empty when the system names no such folder.
[[nodiscard]] std::string DefaultJobLogPath();

}  // namespace naru::joblog
