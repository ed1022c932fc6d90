/*
 * Parses port lists that a user writes and lists the COM ports present on the machine.
 * ParsePortList marks each named or ranged port in a flag vector and reads the flags back in
 * ascending order, which drops repeats. The listing, description and reverse lookup all map a COMn
 * name to a device path, follow its links with ResolvedDevice and match the result against an
 * inventory of known devices and placeholders. PortSummary turns one PortInfo into a line for the
 * user.
 */
#include "link/PortList.h"

#include <algorithm>
#include <filesystem>

#include "link/PortNames.h"
#include "link/platform/PortDevices.h"

namespace naru {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& error) {
  // Indexed directly by port number, so it is sized kLastPort + 1.
  std::vector<bool> chosen(kLastPort + 1, false);
  for (std::string_view rest = text;;) {
    // On the last item comma is npos, and substr(0, npos) takes the whole rest.
    const std::size_t comma = rest.find(',');
    const std::string_view item = Trimmed(rest.substr(0, comma));
    // This catches an empty text, "COM1,,COM2" and a trailing comma, which leaves an empty rest.
    if (item.empty()) {
      error = "the port list '" + std::string(text) + "' has an empty item";
      return std::nullopt;
    }
    const std::size_t dash = item.find('-');
    const std::optional<int> first = PortNumber(Trimmed(item.substr(0, dash)));
    // Without a dash the item names one port, so both ends are the same.
    const std::optional<int> last = dash == std::string_view::npos ? first : PortNumber(Trimmed(item.substr(dash + 1)));
    if (!first || !last) {
      error = "'" + std::string(item) + "' is not a port name COM1..COM255 or a range such as COM3-COM8";
      return std::nullopt;
    }
    if (*last < *first) {
      error = "the range '" + std::string(item) + "' runs backwards";
      return std::nullopt;
    }
    // Example: "COM3-COM5, COM4" sets 3, 4 and 5; the repeated 4 is set again and still appears
    // once.
    for (int n = *first; n <= *last; ++n) chosen[static_cast<std::size_t>(n)] = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::vector<int> ports;
  for (int n = kFirstPort; n <= kLastPort; ++n)
    if (chosen[static_cast<std::size_t>(n)]) ports.push_back(n);
  return ports;
}

std::string ResolvedDevice(const std::string& path) {
  std::filesystem::path current = path;
  // At most 40 hops, so a loop of links ends instead of running forever.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code failed;
    // Stops at the first path that is not a link, or on any error, and keeps the path reached so
    // far.
    if (!std::filesystem::is_symlink(current, failed) || failed) break;
    const std::filesystem::path target = std::filesystem::read_symlink(current, failed);
    if (failed) break;
    // A relative target is taken from the folder that holds the link.
    current = (target.is_absolute() ? target : current.parent_path() / target).lexically_normal();
  }
  std::error_code failed;
  // A chain that ends at nothing gives back the path it started from.
  return std::filesystem::exists(current, failed) && !failed ? current.string() : path;
}

std::vector<int> PresentPorts() {
  std::vector<int> ports;
  for (const PortInfo& port : ListPorts()) ports.push_back(port.number);
  return ports;
}

std::vector<PortInfo> ListPorts() { return ListPorts(ReadSerialInventory()); }

std::vector<PortInfo> ListPorts(const SerialInventory& inventory) {
  std::vector<PortInfo> ports;
  for (int n = kFirstPort; n <= kLastPort; ++n) {
    const std::optional<std::string> device = PortDevicePath(PortName(n));
    // A port with no device path, or whose device is absent, is skipped.
    if (!device || !DeviceExists(*device)) continue;
    PortInfo port{n, {}};
    port.info.device = ResolvedDevice(*device);
    const auto& placeholders = inventory.placeholders;
    // The comparison uses the resolved device, so a port reached through links is matched by the
    // device it ends at.
    if (std::find(placeholders.begin(), placeholders.end(), port.info.device) != placeholders.end()) continue;
    for (const SerialDeviceInfo& known : inventory.devices)
      if (known.device == port.info.device) port.info = known;
    ports.push_back(std::move(port));
  }
  return ports;
}

std::optional<PortInfo> DescribePort(std::string_view name) {
  const std::optional<int> number = PortNumber(name);
  const std::optional<std::string> device = PortDevicePath(name);
  // Unlike ListPorts this does not check that the device exists, so an absent port still gets a
  // description.
  if (!number || !device) return std::nullopt;
  PortInfo port{*number, {}};
  port.info.device = ResolvedDevice(*device);
  if (std::optional<SerialDeviceInfo> known = DescribeSerialDevice(port.info.device)) port.info = std::move(*known);
  return port;
}

std::optional<int> PortOfDevice(const std::string& device) {
  const std::string wanted = ResolvedDevice(device);
  for (int n = kFirstPort; n <= kLastPort; ++n) {
    const std::optional<std::string> path = PortDevicePath(PortName(n));
    // Both the raw and the resolved path are compared, so an entry that is the device itself
    // matches as well as one that links to it.
    if (path && (*path == wanted || ResolvedDevice(*path) == wanted)) return n;
  }
  return std::nullopt;
}

std::string PortSummary(const PortInfo& port) {
  const SerialDeviceInfo& info = port.info;
  std::string line = PortName(port.number);
  // A product name comes first and the driver is the fallback; with neither, only the device is
  // shown.
  if (!info.productName.empty()) {
    line += ": " + info.productName;
    std::string origin = info.vendorName;
    if (!info.serial.empty()) origin += (origin.empty() ? "" : ", ") + info.serial;
    if (!origin.empty()) line += " (" + origin + ")";
  } else if (!info.driver.empty()) {
    line += ": serial port (driver " + info.driver + ")";
  }
  line += " on " + info.device;
  // Two adapters without serial numbers differ only in the USB socket they are plugged into.
  constexpr std::string_view kByPath = "/dev/serial/by-path/";
  // Appends the rest of the by-path name after its folder, and only when there is no serial
  // number.
  if (info.serial.empty() && info.byPath.starts_with(kByPath))
    line += ", USB socket " + info.byPath.substr(kByPath.size());
  return line;
}

}  // namespace naru
