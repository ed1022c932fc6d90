// AtomicFile on Windows: the new contents in a temporary file beside the old one, flushed, then
// moved over it with MoveFileExW (replace, write-through).
//
// Permissions: Windows decides who may read a file by its folder's access list, which the new file
// inherits like the old one had; private files live in the user's own folders. Of the mode bits only
// "may be written" exists, as the read-only attribute, and is kept.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "link/platform/AtomicFile.h"
#include "link/platform/WideText.h"

namespace naru::platform {

namespace {

/// The system's reason for the last failed call, in words.
std::string SystemError(const std::string& what, DWORD code = ::GetLastError()) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length != 0 ? Utf8FromWide(std::wstring_view(text, length)) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return what + ": " + reason;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

/// The new contents of one file, built in a temporary file in the same folder and moved over the
/// file at the end. Removes the temporary file unless it was put in place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& path) : path_(path) {
    std::size_t slash = path.size();
    while (slash > 0 && !IsSeparator(path[slash - 1])) --slash;
    dir_ = slash == 0 ? "." : path.substr(0, slash);
    const std::string base = path.substr(slash);
    static std::atomic<unsigned> counter{0};
    // A name no one else uses: this process's id and a counter, and CREATE_NEW refuses an old one.
    for (int attempt = 0; attempt < 100 && handle_ == INVALID_HANDLE_VALUE; ++attempt) {
      const std::string name = (slash == 0 ? std::string() : dir_) + "." + base + "." +
                               std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
      const std::optional<std::wstring> wide = WideFromUtf8(name);
      if (!wide) break;
      handle_ = ::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        temp_ = name;
        wideTemp_ = *wide;
      } else if (::GetLastError() != ERROR_FILE_EXISTS) {
        break;
      }
    }
    if (handle_ == INVALID_HANDLE_VALUE) createError_ = ::GetLastError();
  }
  ~TemporaryFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    if (!wideTemp_.empty()) ::DeleteFileW(wideTemp_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// False with `error` set when the temporary file could not be made.
  bool Created(std::string& error) const {
    if (handle_ == INVALID_HANDLE_VALUE) error = SystemError("cannot create a file in '" + dir_ + "'", createError_);
    return handle_ != INVALID_HANDLE_VALUE;
  }

  bool Append(std::span<const std::uint8_t> bytes, std::string& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30U));
      DWORD sent = 0;
      if (!::WriteFile(handle_, bytes.data() + done, wanted, &sent, nullptr) || sent == 0) {
        error = SystemError("cannot write '" + temp_ + "'");
        return false;
      }
      done += sent;
    }
    return true;
  }

  /// Appends everything `source` holds from `offset` on.
  bool AppendFrom(ByteSource& source, std::uint64_t offset, const std::string& sourceName, std::string& error) {
    std::uint8_t chunk[64 * 1024];
    for (;;) {
      const ssize_t n = source.ReadAt(chunk, offset);
      if (n < 0) {
        error = "cannot read '" + sourceName + "'";
        return false;
      }
      if (n == 0) return true;
      if (!Append(std::span(chunk, static_cast<std::size_t>(n)), error)) return false;
      offset += static_cast<std::uint64_t>(n);
    }
  }

  /// Flushes the file and moves it over the target; a file without the write bit becomes read-only
  /// once it is in place.
  bool Commit(mode_t mode, std::string& error) {
    if (!::FlushFileBuffers(handle_)) {
      error = SystemError("cannot flush '" + temp_ + "'");
      return false;
    }
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) {
      error = SystemError("cannot close '" + temp_ + "'");
      return false;
    }
    const std::optional<std::wstring> target = WideFromUtf8(path_);
    if (!target ||
        !::MoveFileExW(wideTemp_.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = SystemError("cannot replace '" + path_ + "'");
      return false;
    }
    wideTemp_.clear();
    temp_.clear();
    if ((mode & 0200) == 0) {
      const DWORD attributes = ::GetFileAttributesW(target->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES)
        ::SetFileAttributesW(target->c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
    return true;
  }

 private:
  std::string path_;
  std::string dir_;
  std::string temp_;
  std::wstring wideTemp_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD createError_ = ERROR_SUCCESS;
};

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                         FilePrivacy privacy) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  if (path.empty() || IsSeparator(path.back()) || !wide) {
    error = "'" + path + "' is not a file name";
    return false;
  }
  // Only a regular file is replaced: never a folder or a device name.
  mode_t mode = 0666;
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      FileError notRegular;
      notRegular.kind = FileError::Kind::NotRegular;
      notRegular.fileType = S_IFDIR;
      error = "'" + path + "': " + notRegular.Reason();
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) mode = 0444;
  }
  if (privacy == FilePrivacy::Private) mode = kPrivateFileMode;
  TemporaryFile temp(path);
  return temp.Created(error) && temp.Append(bytes, error) && temp.Commit(mode, error);
}

bool ReplaceFileHeadAtomically(const std::string& path, RegularFile& existing, std::span<const std::uint8_t> head,
                               std::string& error, FilePrivacy privacy, FileTail tail) {
  if (!existing.IsOpen()) {
    error = "'" + path + "' is not open";
    return false;
  }
  // Replace the file a link points to, not the link.
  std::string target = path;
  if (const std::optional<std::wstring> wide = WideFromUtf8(path)) {
    std::error_code failed;
    const std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(*wide), failed);
    if (!failed) target = Utf8FromWide(resolved.native());
  }
  TemporaryFile temp(target);
  if (!temp.Created(error) || !temp.Append(head, error) ||
      (tail == FileTail::Keep && !temp.AppendFrom(existing, head.size(), path, error)))
    return false;
  const mode_t mode = privacy == FilePrivacy::Private ? kPrivateFileMode : existing.Permissions();
  // Windows renames nothing over a file that is still open: the caller's descriptor goes first.
  (void)existing.Close();
  return temp.Commit(mode, error);
}

}  // namespace naru::platform
