/*
 * Converts between port numbers and names of the form COMn, and maps a valid name to the device
 * path to open. PortDevicePath checks the name through PortNumber before it picks a folder entry
 * or the platform's device.
 */
#include "link/PortNames.h"

#include <charconv>
#include <cstdlib>

#include "link/platform/PortDevices.h"

namespace naru {

std::string PortName(int number) { return "COM" + std::to_string(number); }

std::optional<int> PortNumber(std::string_view name) noexcept {
  // The length check leaves at least one character after COM, so front() below always has
  // something to read.
  if (name.size() < 4 || name.substr(0, 3) != "COM") return std::nullopt;
  int number = 0;
  const auto digits = name.substr(3);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.front() == '0') return std::nullopt;
  if (number < kFirstPort || number > kLastPort) return std::nullopt;
  return number;
}

std::optional<std::string> PortDevicePath(std::string_view name) {
  const std::optional<int> parsed = PortNumber(name);
  if (!parsed) return std::nullopt;
  const int number = *parsed;

  if (const char* dir = std::getenv("NARU_PORT_DIR"); dir != nullptr && *dir != '\0')
    return std::string(dir) + "/" + std::string(name);

  return SystemPortDevice(number);
}

}  // namespace naru
