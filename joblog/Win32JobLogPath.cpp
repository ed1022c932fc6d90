#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include "joblog/JobLogPath.h"
#include "link/platform/WideText.h"

namespace naru::joblog {

std::string DefaultJobLogPath() {
  // The local application data folder (C:\Users\NAME\AppData\Local): the log belongs to this
  // computer's user and does not roam.
  wchar_t* folder = nullptr;
  std::string path;
  if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK && folder != nullptr &&
      folder[0] != L'\0')
    path = Utf8FromWide(folder) + "\\naru\\jobs.sqlite";
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace naru::joblog
