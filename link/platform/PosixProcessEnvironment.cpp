/*
 * Passes UTF-8 names straight to getenv and fopen, with no conversion.
 */
#include <cstdlib>

#include "link/platform/ProcessEnvironment.h"

namespace naru::platform {

std::optional<std::string> EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An unset HOME gives an empty string, not nullopt.
std::string UserProfileFolder() { return EnvironmentText("HOME").value_or(std::string()); }

std::FILE* OpenStdioFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace naru::platform
