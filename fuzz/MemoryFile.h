#pragma once
// A file in memory with a path, for targets whose code under test opens a path: nothing is left
// on disk, whatever way the fuzzer ends.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"

namespace naru::fuzz {

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    Check(fd_ >= 0);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  /// Replaces the content.
  void Set(std::string_view content) {
    Check(::ftruncate(fd_, 0) == 0);
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = ::pwrite(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
      Check(n > 0);
      done += static_cast<std::size_t>(n);
    }
  }
  /// A path that opens this file (a new open file description each time).
  [[nodiscard]] const std::string& Path() const noexcept { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace naru::fuzz
