// What RegularFile's users share on every platform: the reasons in words and the read loops.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "link/platform/RegularFile.h"

namespace naru::platform {
namespace {

// The codes are errno values: the generic category's texts (Windows' system category would read
// them as Win32 error numbers: EISDIR as "Not ready", EIO as "Access denied").
std::string SystemText(int code) { return std::generic_category().message(code); }

FileError Failure(FileError::Kind kind, int code = 0) {
  FileError error;
  error.kind = kind;
  error.systemError = code;
  return error;
}

/// Reads at `offset`, retrying when a signal interrupts the read.
ssize_t ReadRetrying(ByteSource& source, std::span<std::uint8_t> into, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = source.ReadAt(into, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

std::string FileError::Reason() const {
  switch (kind) {
    case Kind::None: return "no error";
    case Kind::OpenFailed: return SystemText(systemError);
    case Kind::NotRegular:
      if (S_ISDIR(fileType)) return SystemText(EISDIR);
      if (S_ISFIFO(fileType)) return "is a FIFO, not a regular file";
      if (S_ISCHR(fileType) || S_ISBLK(fileType)) return "is a device, not a regular file";
#ifdef S_ISSOCK  // Windows has no sockets in its file system
      if (S_ISSOCK(fileType)) return "is a socket, not a regular file";
#endif
      return "is not a regular file";
    case Kind::TooLarge: return "is larger than " + std::to_string(limit) + " bytes";
    case Kind::ReadFailed: return SystemText(systemError) + " after " + std::to_string(offset) + " bytes";
  }
  return "unknown error";
}

std::size_t ReadPrefix(ByteSource& source, std::span<std::uint8_t> into, FileError& error) {
  error = FileError{};
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ReadRetrying(source, into.subspan(done), done);
    if (n < 0) {
      error = Failure(FileError::Kind::ReadFailed, errno);
      error.offset = done;
      return done;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::vector<std::uint8_t> ReadWhole(ByteSource& source, std::size_t maxSize, FileError& error) {
  error = FileError{};
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ReadRetrying(source, chunk, bytes.size());
    if (n < 0) {
      error = Failure(FileError::Kind::ReadFailed, errno);
      error.offset = bytes.size();
      return {};
    }
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > maxSize - bytes.size()) {
      error = Failure(FileError::Kind::TooLarge, EFBIG);
      error.limit = maxSize;
      return {};
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

}  // namespace naru::platform
