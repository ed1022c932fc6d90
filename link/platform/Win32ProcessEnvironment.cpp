/*
 * Reads environment variables, finds the user's profile folder and opens C stdio files, each by
 * its wide name, converting between UTF-8 and Windows' UTF-16 at the boundary.
 */
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "link/platform/ProcessEnvironment.h"
#include "link/platform/WideText.h"

namespace naru::platform {

std::optional<std::string> EnvironmentText(const char* name) {
  const std::optional<std::wstring> wideName = WideFromUtf8(name);
  if (!wideName) return std::nullopt;
  // The pointer refers to the runtime's own environment block, so the value is converted into a
  // new UTF-8 string at once.
  const wchar_t* value = ::_wgetenv(wideName->c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8FromWide(value);
}

std::string UserProfileFolder() {
  wchar_t* path = nullptr;
  std::string folder;
  // The path is freed on every branch, and CoTaskMemFree accepts null; an empty string means the
  // folder was not found.
  if (::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr)
    folder = Utf8FromWide(path);
  ::CoTaskMemFree(path);
  return folder;
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  const std::optional<std::wstring> widePath = WideFromUtf8(path);
  const std::optional<std::wstring> wideMode = WideFromUtf8(mode);
  // A path or mode that is not valid UTF-8 fails with EINVAL before any open is tried.
  if (!widePath || !wideMode) {
    errno = EINVAL;
    return nullptr;
  }
  return ::_wfopen(widePath->c_str(), wideMode->c_str());
}

}  // namespace naru::platform
