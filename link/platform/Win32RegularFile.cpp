// RegularFile on Windows: a C runtime descriptor opened by its wide path, checked to be a disk file
// before and after the open. Positioned reads and writes go through the descriptor's handle.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h: the C runtime's descriptor calls.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "link/platform/RegularFile.h"
#include "link/platform/WideText.h"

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

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

/// The errno value closest to a failed Win32 call's reason, for FileError and the callers' texts.
int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

}  // namespace

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::_close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RegularFile RegularFile::Open(const std::string& path, FileAccess access, FileError& error, std::uint64_t maxSize,
                              mode_t createMode) {
  error = FileError{};
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  if (path.empty() || !wide) {
    error = Failure(FileError::Kind::OpenFailed, ENOENT);
    return {};
  }
  // Look first, so that a device ("COM3", "NUL") is never opened.
  struct _stat64 info {};
  if (::_wstat64(wide->c_str(), &info) == 0) {
    if ((info.st_mode & S_IFMT) != S_IFREG) {
      error = NotRegular(static_cast<mode_t>(info.st_mode));
      return {};
    }
  } else if (errno != ENOENT || access == FileAccess::Read) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  const int mode =
      access == FileAccess::Read ? _O_RDONLY : (access == FileAccess::Write ? _O_WRONLY : _O_RDWR) | _O_CREAT;
  // The C runtime knows one permission: a file without the write bit is created read-only.
  const int permissions = (createMode & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD;
  int fd = -1;
  if (::_wsopen_s(&fd, wide->c_str(), mode | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, permissions) != 0) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  RegularFile file(fd);
  // Whatever took the name since the look: only a file on a disk is regular.
  if (::GetFileType(HandleOf(fd)) != FILE_TYPE_DISK) {
    error = NotRegular(S_IFCHR);
    return {};
  }
  if (::_fstat64(fd, &info) != 0) {
    error = Failure(FileError::Kind::OpenFailed, errno);
    return {};
  }
  if ((info.st_mode & S_IFMT) != S_IFREG) {
    error = NotRegular(static_cast<mode_t>(info.st_mode));
    return {};
  }
  if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
    error = Failure(FileError::Kind::TooLarge, EFBIG);
    error.limit = maxSize;
    return {};
  }
  return file;
}

std::int64_t RegularFile::Size() const { return ::_filelengthi64(fd_); }

mode_t RegularFile::Permissions() const {
  struct _stat64 info {};
  if (::_fstat64(fd_, &info) != 0) return 0;
  return static_cast<mode_t>(info.st_mode & 0777);
}

bool RegularFile::SetPermissions(mode_t mode) {
  // Of the bits only "may be written" exists on Windows: the read-only attribute.
  FILE_BASIC_INFO basic{};
  HANDLE handle = HandleOf(fd_);
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    errno = ErrnoFromWin32(::GetLastError());
    return false;
  }
  if ((mode & 0200) != 0) basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  else basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
    errno = ErrnoFromWin32(::GetLastError());
    return false;
  }
  return true;
}

ssize_t RegularFile::ReadAt(std::span<std::uint8_t> into, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1U << 30U));
  DWORD got = 0;
  if (!::ReadFile(HandleOf(fd_), into.data(), wanted, &got, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoFromWin32(error);
    return -1;
  }
  return static_cast<ssize_t>(got);
}

bool RegularFile::WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::uint64_t position = offset + done;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(position >> 32U);
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30U));
    DWORD sent = 0;
    if (!::WriteFile(HandleOf(fd_), bytes.data() + done, wanted, &sent, &at)) {
      errno = ErrnoFromWin32(::GetLastError());
      return false;
    }
    if (sent == 0) {
      errno = EIO;
      return false;
    }
    done += sent;
  }
  return true;
}

bool RegularFile::Close() {
  const int fd = std::exchange(fd_, -1);
  return fd < 0 || ::_close(fd) == 0;
}

bool RemoveFile(const std::string& path) {
  // By its wide name: a narrow one would go through the ANSI code page.
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  return wide && ::DeleteFileW(wide->c_str()) != 0;
}

}  // namespace naru::platform
