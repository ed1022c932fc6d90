#pragma once
// Where the system keeps the device behind each port number. One implementation per platform.
#include <optional>
#include <string>

namespace naru {

/// The device of port COMn (n in 1..255) on this system; empty when the system has none for it.
[[nodiscard]] std::optional<std::string> SystemPortDevice(int number);

/// True when `device` leads to a device now (a link to an unplugged adapter leads nowhere).
[[nodiscard]] bool DeviceExists(const std::string& device);

}  // namespace naru
