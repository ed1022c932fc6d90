#include "pages/core/CalibrationFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/Trace.h"

namespace naru::pages {
namespace {

/// Closes the descriptor when it goes out of scope (unless it was closed already).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool Close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

/// Opens `path` without ever blocking and keeps it only when it is a regular file: a pipe or a
/// device chosen in the file dialog must not hang the window.
int OpenRegularFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EndsWithExtension(const std::string& path) {
  const std::size_t n = std::strlen(kCalibTableExtension);
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCalibTableExtension[i]) return false;
  }
  return true;
}

}  // namespace

std::string CalibTableSavePath(const std::string& chosen) {
  return EndsWithExtension(chosen) ? chosen : chosen + kCalibTableExtension;
}

CalibFileResult SaveCalibTableFile(const std::string& path, const CalibTable& table) {
  FileDescriptor file(OpenRegularFile(path, O_WRONLY | O_CREAT));
  if (file.get() < 0) {
    NARU_TRACE("Error: create file \r\n");
    return CalibFileResult::CannotOpen;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&table);
  std::size_t done = 0;
  while (done < kCalibTableFileSize) {
    const ssize_t n = ::pwrite(file.get(), bytes + done, kCalibTableFileSize - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      NARU_TRACE("Error: write file \r\n");
      return CalibFileResult::WriteFailed;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!file.Close()) {
    NARU_TRACE("Error: write file \r\n");
    return CalibFileResult::WriteFailed;
  }
  return CalibFileResult::Done;
}

CalibFileResult LoadCalibTableFile(const std::string& path, CalibTable& table, std::size_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  FileDescriptor file(OpenRegularFile(path, O_RDONLY));
  // Read into a buffer of the table's size first, so a failure half-way changes nothing and
  // nothing is ever read past the table.
  std::uint8_t buffer[kCalibTableFileSize];
  std::size_t done = 0;
  while (file.get() >= 0 && done < kCalibTableFileSize) {
    const ssize_t n = ::read(file.get(), buffer + done, kCalibTableFileSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      NARU_TRACE("Error: create file \r\n");
      return CalibFileResult::CannotOpen;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (file.get() < 0) {
    NARU_TRACE("Error: create file \r\n");
    return CalibFileResult::CannotOpen;
  }
  std::memcpy(&table, buffer, done);
  if (bytesRead != nullptr) *bytesRead = done;
  return CalibFileResult::Done;
}

}  // namespace naru::pages
