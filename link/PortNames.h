#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace naru {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 255;

/// "COM%d".
[[nodiscard]] std::string PortName(int number);

/// n for a name "COMn" with n in 1..255 written without leading zeros; empty for anything else.
[[nodiscard]] std::optional<int> PortNumber(std::string_view name) noexcept;

/// The device behind a port name COM1..COM255.
/// With NARU_PORT_DIR set, COMn is the entry COMn in that folder (normally a symbolic link to a
/// device). Otherwise the system's device for it (link/platform/PortDevices.h): on Linux a fixed
/// table, USB adapters first because that is what technicians use:
///   COM1..COM64    -> /dev/ttyUSB0..63
///   COM65..COM128  -> /dev/ttyACM0..63
///   COM129..COM160 -> /dev/ttyS0..31
///   COM161..COM255 -> /dev/ttyAMA0..94
/// and on Windows "\\.\COMn".
/// Empty for a name that is not COM1..COM255.
[[nodiscard]] std::optional<std::string> PortDevicePath(std::string_view name);

}  // namespace naru
