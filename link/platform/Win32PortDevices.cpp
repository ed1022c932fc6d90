// Port devices on Windows: COMn is the device "\\.\COMn" (the prefix also reaches COM10 and above).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <iterator>
#include <string_view>

#include "link/platform/PortDevices.h"
#include "link/platform/WideText.h"

namespace naru {

std::optional<std::string> SystemPortDevice(int number) {
  if (number < 1 || number > 255) return std::nullopt;
  return "\\\\.\\COM" + std::to_string(number);
}

bool DeviceExists(const std::string& device) {
  // A port is there when the object manager has a DOS name for it.
  constexpr std::string_view kPrefix = "\\\\.\\";
  std::string_view name = device;
  if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  const std::optional<std::wstring> wide = WideFromUtf8(name);
  if (!wide || wide->empty()) return false;
  wchar_t target[512];
  if (::QueryDosDeviceW(wide->c_str(), target, static_cast<DWORD>(std::size(target))) != 0) return true;
  // ERROR_INSUFFICIENT_BUFFER: the name is there, with a longer target than the buffer.
  return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace naru
