#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "link/platform/PrivateFolder.h"
#include "link/platform/WideText.h"

namespace naru::platform {

bool CreatePrivateFolder(const std::string& path) {
  const std::optional<std::wstring> wide = WideFromUtf8(path);
  return wide && ::CreateDirectoryW(wide->c_str(), nullptr) != 0;
}

}  // namespace naru::platform
