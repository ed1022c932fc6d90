#pragma once
// The serial devices the system shows, as the device manager (udev on Linux) knows them. One
// implementation per platform; callers never see the device manager's own library.
//
// The inventory is a snapshot. A watcher of added and removed devices can live beside it and
// hand out the same SerialDeviceInfo for each device it is told about.
#include <optional>
#include <string>
#include <vector>

namespace naru {

/// One serial device node with what is known of the hardware behind it. Fields that cannot be
/// known are empty (a pseudo-terminal knows only its device).
struct SerialDeviceInfo {
  std::string device;                  ///< the device node: "/dev/ttyUSB0"
  std::string driver;                  ///< the kernel driver: "ftdi_sio", "ch341", "cdc_acm", "serial8250"
  std::string vendorId;                ///< USB vendor id, four hex digits: "0403"
  std::string productId;               ///< USB product id: "6001"
  std::string vendorName;              ///< "FTDI" (from the adapter, else from the USB id database)
  std::string productName;             ///< "FT232R USB UART"
  std::string serial;                  ///< the adapter's serial number; empty when it has none (CH340, PL2303)
  std::string byPath;                  ///< "/dev/serial/by-path/...": names the USB socket
  std::optional<int> latencyTimerMs;   ///< the adapter's receive latency timer, where it has one
  bool modemManagerCandidate = false;  ///< ModemManager would probe it (and nothing tells it not to)

  friend bool operator==(const SerialDeviceInfo&, const SerialDeviceInfo&) = default;
};

/// A USB device that is a known serial adapter chip but has no serial device node: another
/// driver or program has taken it (brltty does so with CH340 and CP210x adapters).
struct UsbAdapterWithoutPort {
  std::string vendorId;
  std::string productId;
  std::string vendorName;
  std::string productName;

  friend bool operator==(const UsbAdapterWithoutPort&, const UsbAdapterWithoutPort&) = default;
};

struct SerialInventory {
  std::vector<SerialDeviceInfo> devices;  ///< serial ports with hardware behind them
  /// Device nodes of ports that exist only as placeholders (an 8250 ttyS without a UART).
  std::vector<std::string> placeholders;
  std::vector<UsbAdapterWithoutPort> adaptersWithoutPort;
};

/// What the device manager knows now. Empty when it cannot be asked.
[[nodiscard]] SerialInventory ReadSerialInventory();

/// The device node `device` (links resolved by the caller) as the device manager knows it; empty
/// when it does not know it (a pseudo-terminal, a name without a device).
[[nodiscard]] std::optional<SerialDeviceInfo> DescribeSerialDevice(const std::string& device);

/// The USB ids of serial adapter chips: a USB device with one of these and no serial port has
/// been taken by another driver.
[[nodiscard]] bool IsKnownSerialAdapter(const std::string& vendorId, const std::string& productId);

}  // namespace naru
