// AtomicFile on POSIX systems: mkostemp beside the file, fsync, rename, fsync of the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "link/platform/AtomicFile.h"
#include "link/platform/ProcessUmask.h"

namespace naru::platform {

namespace {

std::string SystemError(const std::string& what, int code = errno) {
  return what + ": " + std::system_category().message(code);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// The new contents of one file, built in a temporary file in the same folder and renamed over
/// the file at the end. Removes the temporary file unless it was put in place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& path) : path_(path) {
    const std::size_t slash = path.rfind('/');
    dir_ = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir_ + "/." + base + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) temp_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// False with `error` set when the temporary file could not be made.
  bool Created(std::string& error) const {
    if (fd_ < 0) error = SystemError("cannot create a file in '" + dir_ + "'");
    return fd_ >= 0;
  }

  bool Append(std::span<const std::uint8_t> bytes, std::string& error) {
    if (WriteAll(fd_, bytes)) return true;
    error = SystemError("cannot write '" + temp_ + "'");
    return false;
  }

  /// Appends everything `source` holds from `offset` on.
  bool AppendFrom(ByteSource& source, std::uint64_t offset, const std::string& sourceName, std::string& error) {
    std::uint8_t chunk[64 * 1024];
    for (;;) {
      const ssize_t n = source.ReadAt(chunk, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = SystemError("cannot read '" + sourceName + "'");
        return false;
      }
      if (n == 0) return true;
      if (!Append(std::span(chunk, static_cast<std::size_t>(n)), error)) return false;
      offset += static_cast<std::uint64_t>(n);
    }
  }

  /// Gives the file `mode`, flushes it and renames it over the target.
  bool Commit(mode_t mode, std::string& error) {
    if (::fchmod(fd_, mode) != 0) {
      error = SystemError("cannot set the permissions of '" + temp_ + "'");
      return false;
    }
    if (::fsync(fd_) != 0) {
      error = SystemError("cannot flush '" + temp_ + "'");
      return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      error = SystemError("cannot close '" + temp_ + "'");
      return false;
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
      error = SystemError("cannot replace '" + path_ + "'");
      return false;
    }
    temp_.clear();
    // Make the rename itself durable; a failure here leaves a complete file either way.
    if (const int dirFd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
    return true;
  }

 private:
  std::string path_;
  std::string dir_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                         FilePrivacy privacy) {
  if (path.empty() || path.back() == '/') {
    error = "'" + path + "' is not a file name";
    return false;
  }
  // Renaming over a device or a FIFO would replace the node itself (as root even /dev/null).
  mode_t mode = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      FileError notRegular;
      notRegular.kind = FileError::Kind::NotRegular;
      notRegular.fileType = info.st_mode & S_IFMT;
      error = "'" + path + "': " + notRegular.Reason();
      return false;
    }
    mode = info.st_mode & 07777;
  } else {
    mode = 0666 & ~ProcessUmask();
  }
  if (privacy == FilePrivacy::Private) mode = kPrivateFileMode;
  TemporaryFile temp(path);
  return temp.Created(error) && temp.Append(bytes, error) && temp.Commit(mode, error);
}

bool ReplaceFileHeadAtomically(const std::string& path, RegularFile& existing, std::span<const std::uint8_t> head,
                               std::string& error, FilePrivacy privacy, FileTail tail) {
  if (!existing.IsOpen()) {
    error = SystemError("'" + path + "' is not open", EBADF);
    return false;
  }
  // Replace the file a link points to, not the link.
  std::string target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr); resolved != nullptr) {
    target = resolved;
    std::free(resolved);
  }
  TemporaryFile temp(target);
  return temp.Created(error) && temp.Append(head, error) &&
         (tail == FileTail::Drop || temp.AppendFrom(existing, head.size(), path, error)) &&
         temp.Commit(privacy == FilePrivacy::Private ? kPrivateFileMode : existing.Permissions(), error);
}

}  // namespace naru::platform
