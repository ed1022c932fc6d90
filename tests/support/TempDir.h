#pragma once
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/Environment.h"

namespace naru::test {

/// A fresh folder under the system's temporary folder, removed with everything in it when the
/// object goes. `prefix` names it, so that a folder left by a crashed run says who made it.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "naru-test") {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder did not exist. Forward slashes, as
    // File() joins with one.
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty() && !error; ++attempt) {
      const auto candidate = base / (prefix + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate.generic_string();
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder; empty when it could not be made.
  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  /// The path of `name` inside the folder.
  [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }
  [[nodiscard]] std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::string path_;
};

/// Points NARU_PORT_DIR at a folder for the life of the object.
class PortDirScope {
 public:
  explicit PortDirScope(const std::string& dir) { SetEnv("NARU_PORT_DIR", dir.c_str()); }
  ~PortDirScope() { UnsetEnv("NARU_PORT_DIR"); }
  PortDirScope(const PortDirScope&) = delete;
  PortDirScope& operator=(const PortDirScope&) = delete;
};

}  // namespace naru::test
