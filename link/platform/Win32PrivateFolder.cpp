/*
 * Creates one folder by its wide name and, when that fails, turns the Win32 reason into the errno
 * value the caller reads.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>

#include "link/platform/PrivateFolder.h"
#include "link/platform/WideText.h"

namespace naru::platform {

bool CreatePrivateFolder(const std::string& path) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  // Text that is not valid UTF-8 cannot name a folder; ENOENT is reported for it.
  if (!wide) {
    errno = ENOENT;
    return false;
  }
  // With no security attributes, the new folder takes the default access list that its parent
  // passes down.
  if (::CreateDirectoryW(wide->c_str(), nullptr) != 0) return true;
  switch (::GetLastError()) {
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED: errno = EACCES; break;
    default: errno = EIO; break;
  }
  return false;
}

}  // namespace naru::platform
