#pragma once
// Files that the user names: opened only when they are regular files, never blocking on the way,
// and read with every failure turned into a result that carries the system's reason.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace naru::platform {

/// Why a file could not be used.
struct FileError {
  enum class Kind {
    None,
    OpenFailed,  ///< open() or stat() failed; `systemError` says why (missing, no permission...)
    NotRegular,  ///< a folder, a FIFO, a device or a socket; `fileType` says which
    TooLarge,    ///< larger than the reader's limit
    ReadFailed,  ///< a read failed after `offset` bytes; `systemError` says why
  };
  Kind kind = Kind::None;
  int systemError = 0;
  mode_t fileType = 0;       ///< the S_IFMT bits of a file that is not regular
  std::uint64_t offset = 0;  ///< ReadFailed: the bytes read before the failure
  std::uint64_t limit = 0;   ///< TooLarge: the size that was allowed

  [[nodiscard]] explicit operator bool() const noexcept { return kind != Kind::None; }
  /// The reason in words: "No such file or directory", "Is a directory", "is a FIFO, not a
  /// regular file", "is larger than 1024 bytes", "Input/output error after 4096 bytes".
  [[nodiscard]] std::string Reason() const;
};

/// Where a reader takes its bytes from: an open file, or in a test a stand-in that fails on cue.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `into.size()` bytes at `offset`: the count, 0 at the end of the file, or -1 with
  /// errno set. May return fewer bytes than asked for.
  [[nodiscard]] virtual ssize_t ReadAt(std::span<std::uint8_t> into, std::uint64_t offset) = 0;
};

enum class FileAccess {
  Read,       ///< read only
  Write,      ///< write only, created (0666 less the umask) when missing, never truncated
  ReadWrite,  ///< read and write, created as for Write, never truncated
};

/// A regular file opened by path. Move-only; closes on destruction.
class RegularFile final : public ByteSource {
 public:
  RegularFile() = default;
  ~RegularFile() override;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  /// Opens `path` for `access`. Anything but a regular file (a folder, a FIFO, a device) is
  /// refused without waiting: the open never blocks and a device is never opened at all. A
  /// symbolic link to a regular file is followed. `maxSize` refuses larger files (TooLarge).
  /// A file that Write or ReadWrite creates gets `createMode` less the umask (0600 for a file
  /// that only its user may read). On failure the returned file is not open and `error` says why.
  [[nodiscard]] static RegularFile Open(const std::string& path, FileAccess access, FileError& error,
                                        std::uint64_t maxSize = UINT64_MAX, mode_t createMode = 0666);

  [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }
  [[nodiscard]] int fd() const noexcept { return fd_; }
  /// The file's size now, or -1 (errno set).
  [[nodiscard]] std::int64_t Size() const;
  /// The permission bits of the file.
  [[nodiscard]] mode_t Permissions() const;
  /// Sets the permission bits; false with errno set when that fails.
  [[nodiscard]] bool SetPermissions(mode_t mode);

  ssize_t ReadAt(std::span<std::uint8_t> into, std::uint64_t offset) override;
  /// Writes all of `bytes` at `offset`; false with errno set when that fails.
  [[nodiscard]] bool WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  /// Closes the file; false with errno set when the close reports an error (a late write error).
  [[nodiscard]] bool Close();

 private:
  explicit RegularFile(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

/// Reads from the start of `source` until `into` is full or the file ends; bytes after that are
/// left unread. Returns the count; on a read failure `error` says after how many bytes.
std::size_t ReadPrefix(ByteSource& source, std::span<std::uint8_t> into, FileError& error);

/// Reads all of `source` from its start. A file larger than `maxSize` is TooLarge (checked while
/// reading, so a file that grows after it was opened is caught as well). Empty on any error.
std::vector<std::uint8_t> ReadWhole(ByteSource& source, std::size_t maxSize, FileError& error);

/// Removes the file at the UTF-8 `path` (not a folder); false when it could not be removed.
bool RemoveFile(const std::string& path);

}  // namespace naru::platform
