#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace naru::test {

/// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "naru-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

/// Points NARU_PORT_DIR at a folder for the life of the object.
class PortDirScope {
 public:
  explicit PortDirScope(const std::string& dir) { ::setenv("NARU_PORT_DIR", dir.c_str(), 1); }
  ~PortDirScope() { ::unsetenv("NARU_PORT_DIR"); }
  PortDirScope(const PortDirScope&) = delete;
  PortDirScope& operator=(const PortDirScope&) = delete;
};

}  // namespace naru::test
