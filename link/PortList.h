#pragma once
// Lists of ports to serve at once: as a user writes them, and the ports present on the machine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/platform/SerialInventory.h"

namespace naru {

/// Reads "COM1,COM3-COM8": names and ascending ranges of names, separated by commas, with spaces
/// allowed around each item. The result is in scan order with each port once, however often the
/// text names it. Empty (with `error` naming the bad item) for an empty list, an empty item, a
/// name outside COM1..COM255 or a range that runs backwards.
[[nodiscard]] std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& error);

/// The ports among COM1..COM255 whose device is there (with NARU_PORT_DIR: whose entry leads to
/// something), in scan order, without the placeholders of serial ports that have no UART. A port
/// that is there may still be unusable or silent.
[[nodiscard]] std::vector<int> PresentPorts();

/// A present port with what is known of the device behind it. `info.device` is the device with
/// links resolved; the other fields are empty where nothing is known (a pseudo-terminal).
struct PortInfo {
  int number = 0;
  SerialDeviceInfo info;
};

/// The present ports (as PresentPorts) with what the system knows of each, in scan order.
[[nodiscard]] std::vector<PortInfo> ListPorts();
/// The same, from an inventory already read (the placeholders in it are left out).
[[nodiscard]] std::vector<PortInfo> ListPorts(const SerialInventory& inventory);

/// `path` with the symbolic links that lead from it followed to the device they end at ("COM1" in
/// a port folder -> "/dev/ttyUSB0"); `path` itself when it is no link or leads nowhere.
/// Follows the links one by one rather than asking realpath(), which umockdev's preload (the
/// tests' mocked adapters) does not wrap safely.
[[nodiscard]] std::string ResolvedDevice(const std::string& path);

/// What is known now of port `name` ("COM1"), present or not; empty for a name that is not a port.
[[nodiscard]] std::optional<PortInfo> DescribePort(std::string_view name);

/// The COMn whose device is `device` (links resolved on both sides); empty when none is.
[[nodiscard]] std::optional<int> PortOfDevice(const std::string& device);

/// One line for the user: "COM1: FT232R USB UART (FTDI, A50285BI) on /dev/ttyUSB0". An adapter
/// without a serial number is told apart by its USB socket; a port with nothing known is
/// "COM1 on /dev/pts/3".
[[nodiscard]] std::string PortSummary(const PortInfo& port);

}  // namespace naru
