// RegularFile on POSIX systems: a file descriptor, checked with stat before and after the open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "link/platform/RegularFile.h"

namespace naru::platform {
namespace {

FileError Failure(FileError::Kind kind, int code = 0) {
  FileError error;
  error.kind = kind;
  error.systemError = code;
  return error;
}

FileError NotRegular(mode_t mode) {
  FileError error = Failure(FileError::Kind::NotRegular);
  error.fileType = mode & S_IFMT;
  return error;
}

}  // namespace

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RegularFile RegularFile::Open(const std::string& path, FileAccess access, FileError& error, std::uint64_t maxSize,
                              mode_t createMode) {
  error = FileError{};
  if (path.empty()) {
    error = Failure(FileError::Kind::OpenFailed, ENOENT);
    return {};
  }
  // Look first, so that a device is never opened: opening some of them does something (a serial
  // adapter resets the board behind it).
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      error = NotRegular(info.st_mode);
      return {};
    }
  } else if (errno != ENOENT || access == FileAccess::Read) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  // O_NONBLOCK: should the path have become a FIFO since the look, the open returns at once
  // instead of waiting for a writer. O_NOCTTY: a terminal never becomes ours.
  const int mode = access == FileAccess::Read ? O_RDONLY : (access == FileAccess::Write ? O_WRONLY : O_RDWR) | O_CREAT;
  const int flags = mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  RegularFile file(::open(path.c_str(), flags, createMode));
  if (!file.IsOpen()) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  if (::fstat(file.fd_, &info) != 0) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    error = NotRegular(info.st_mode);
    return {};
  }
  if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
    error = Failure(FileError::Kind::TooLarge, EFBIG);
    error.limit = maxSize;
    return {};
  }
  // Regular files never block; clear the flag so that it means nothing later either.
  const int status = ::fcntl(file.fd_, F_GETFL);
  if (status < 0 || ::fcntl(file.fd_, F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  return file;
}

std::int64_t RegularFile::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

mode_t RegularFile::Permissions() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 0;
  return info.st_mode & 07777;
}

bool RegularFile::SetPermissions(mode_t mode) { return ::fchmod(fd_, mode) == 0; }

ssize_t RegularFile::ReadAt(std::span<std::uint8_t> into, std::uint64_t offset) {
  return ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
}

bool RegularFile::WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool RegularFile::Close() {
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::close(fd) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace naru::platform
