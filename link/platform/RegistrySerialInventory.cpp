// SerialInventory on Windows: the COM ports that the registry's SERIALCOMM map lists. Each value
// there names a driver's device object ("\Device\VCP0", "\Device\Silabser0") and holds the port's
// name ("COM3"); a port appears in it while its hardware is present.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwctype>
#include <string_view>
#include <vector>

#include "link/platform/SerialInventory.h"
#include "link/platform/WideText.h"

namespace naru {
namespace {

struct MapEntry {
  std::wstring deviceObject;  ///< "\Device\VCP0"
  std::wstring portName;      ///< "COM3"
};

std::vector<MapEntry> ReadSerialCommMap() {
  std::vector<MapEntry> entries;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return entries;
  DWORD count = 0;
  DWORD longestName = 0;
  DWORD longestData = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                         nullptr, nullptr) == ERROR_SUCCESS) {
    std::vector<wchar_t> name(longestName + 1U);
    // The data size is in bytes; one spare character for a terminator the value may lack.
    std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 2U);
    for (DWORD i = 0; i < count; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size());
      DWORD dataBytes = static_cast<DWORD>((data.size() - 1U) * sizeof(wchar_t));
      DWORD type = 0;
      if (::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &dataBytes) != ERROR_SUCCESS ||
          type != REG_SZ)
        continue;
      std::wstring port(data.data(), dataBytes / sizeof(wchar_t));
      while (!port.empty() && port.back() == L'\0') port.pop_back();
      if (!port.empty()) entries.push_back({std::wstring(name.data(), nameLength), std::move(port)});
    }
  }
  ::RegCloseKey(key);
  return entries;
}

/// "\Device\Silabser0" -> "Silabser": the device object's name without its folder and number, which
/// names the driver that made it.
std::string DriverName(std::wstring_view deviceObject) {
  const std::size_t slash = deviceObject.rfind(L'\\');
  std::wstring_view name = slash == std::wstring_view::npos ? deviceObject : deviceObject.substr(slash + 1);
  while (!name.empty() && std::iswdigit(name.back()) != 0) name.remove_suffix(1);
  return Utf8FromWide(name);
}

SerialDeviceInfo Describe(const MapEntry& entry) {
  SerialDeviceInfo info;
  info.device = "\\\\.\\" + Utf8FromWide(entry.portName);
  info.driver = DriverName(entry.deviceObject);
  return info;
}

/// "\\.\COM3" and "COM3" alike, compared without case as Windows does.
bool SamePort(std::string_view device, const std::string& mapped) {
  constexpr std::string_view kPrefix = "\\\\.\\";
  if (device.starts_with(kPrefix)) device.remove_prefix(kPrefix.size());
  std::string_view other = mapped;
  if (other.starts_with(kPrefix)) other.remove_prefix(kPrefix.size());
  if (device.size() != other.size()) return false;
  for (std::size_t i = 0; i < device.size(); ++i) {
    const auto a = static_cast<unsigned char>(device[i]);
    const auto b = static_cast<unsigned char>(other[i]);
    if (std::towupper(a) != std::towupper(b)) return false;
  }
  return true;
}

}  // namespace

SerialInventory ReadSerialInventory() {
  SerialInventory inventory;
  for (const MapEntry& entry : ReadSerialCommMap()) inventory.devices.push_back(Describe(entry));
  return inventory;
}

std::optional<SerialDeviceInfo> DescribeSerialDevice(const std::string& device) {
  for (const MapEntry& entry : ReadSerialCommMap()) {
    SerialDeviceInfo info = Describe(entry);
    if (SamePort(device, info.device)) return info;
  }
  return std::nullopt;
}

}  // namespace naru
