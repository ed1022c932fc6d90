#include "joblog/JobLogPath.h"

#include <cstdlib>

namespace naru::joblog {

// XDG_DATA_HOME counts only when it begins with '/'; an empty or relative value falls back to
// HOME, and no usable HOME gives an empty path.
std::string DefaultJobLogPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/naru/jobs.sqlite";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.local/share/naru/jobs.sqlite";
}

}  // namespace naru::joblog
