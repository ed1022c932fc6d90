// SerialInventory through libudev: the tty subsystem's devices, their USB ancestors and the
// udev properties that the rules gave them.
#include <fcntl.h>
#include <libudev.h>
#include <linux/serial.h>  // serial_struct, PORT_UNKNOWN
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "link/platform/SerialInventory.h"
#include "link/platform/UdevLock.h"

namespace naru {

std::mutex& udev_detail::UdevLock() {
  static std::mutex lock;
  return lock;
}

namespace {

using udev_detail::UdevLock;

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using DevicePtr = std::unique_ptr<udev_device, UdevDeleter>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;

std::string Text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

/// A sysfs attribute without the line break the kernel ends it with.
std::string Attribute(udev_device* device, const char* name) {
  std::string value = Text(udev_device_get_sysattr_value(device, name));
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

std::string Property(udev_device* device, const char* name) {
  return Text(udev_device_get_property_value(device, name));
}

std::optional<int> Number(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// A serial port that has no UART behind it (the 8250 driver makes ttyS0..31 whether or not
/// there is one): sysfs says its type is PORT_UNKNOWN or, where it does not say, the driver does
/// when asked.
bool IsPlaceholder(udev_device* tty, const std::string& node, const std::string& driver) {
  if (const std::optional<int> type = Number(Attribute(tty, "type"))) return *type == PORT_UNKNOWN;
  if (driver != "serial8250" && driver != "serial") return false;
  const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;  // cannot tell: offered, and the scan finds out
  struct serial_struct serial {};
  const bool unknown = ::ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN;
  ::close(fd);
  return unknown;
}

/// The driver of the hardware: the first of the tty's ancestors bound to a driver, past the
/// serial core's own "port" and "ctrl" devices.
std::string DriverOf(udev_device* tty) {
  for (udev_device* d = udev_device_get_parent(tty); d != nullptr; d = udev_device_get_parent(d)) {
    const std::string driver = Text(udev_device_get_driver(d));
    if (!driver.empty() && driver != "port" && driver != "ctrl") return driver;
  }
  return Property(tty, "ID_USB_DRIVER");
}

std::string ByPath(udev_device* tty) {
  constexpr std::string_view kByPath = "/dev/serial/by-path/";
  for (udev_list_entry* e = udev_device_get_devlinks_list_entry(tty); e != nullptr; e = udev_list_entry_get_next(e)) {
    const std::string_view link = udev_list_entry_get_name(e);
    if (link.starts_with(kByPath)) return std::string(link);
  }
  // Without udev's database the links are only in the DEVLINKS property, separated by spaces.
  const std::string links = Property(tty, "DEVLINKS");
  for (std::size_t start = 0; start < links.size();) {
    const std::size_t end = std::min(links.find(' ', start), links.size());
    const std::string_view link = std::string_view(links).substr(start, end - start);
    if (link.starts_with(kByPath)) return std::string(link);
    start = end + 1;
  }
  return {};
}

/// What the USB device says of itself, falling back on udev's id database for the names.
void AddUsbIdentity(udev_device* usb, udev_device* tty, std::string& vendorId, std::string& productId,
                    std::string& vendorName, std::string& productName, std::string* serial) {
  vendorId = Attribute(usb, "idVendor");
  productId = Attribute(usb, "idProduct");
  vendorName = Attribute(usb, "manufacturer");
  productName = Attribute(usb, "product");
  if (serial != nullptr) *serial = Attribute(usb, "serial");
  for (udev_device* d : {tty, usb}) {
    if (d == nullptr) continue;
    if (vendorName.empty()) vendorName = Property(d, "ID_VENDOR_FROM_DATABASE");
    if (productName.empty()) productName = Property(d, "ID_MODEL_FROM_DATABASE");
  }
}

SerialDeviceInfo Describe(udev_device* tty, const std::string& node) {
  SerialDeviceInfo info;
  info.device = node;
  info.driver = DriverOf(tty);
  info.byPath = ByPath(tty);
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device"))
    AddUsbIdentity(usb, tty, info.vendorId, info.productId, info.vendorName, info.productName, &info.serial);
  // The usb-serial drivers keep the timer on the port device that is the tty's parent.
  if (udev_device* parent = udev_device_get_parent(tty))
    info.latencyTimerMs = Number(Attribute(parent, "latency_timer"));
  info.modemManagerCandidate = Property(tty, "ID_MM_CANDIDATE") == "1" && Property(tty, "ID_MM_DEVICE_IGNORE") != "1";
  return info;
}

/// A tty with hardware behind it: virtual consoles and pseudo-terminals have no parent device.
bool HasHardware(udev_device* tty) { return udev_device_get_parent(tty) != nullptr; }

}  // namespace

SerialInventory ReadSerialInventory() {
  SerialInventory inventory;
  const std::lock_guard guard(UdevLock());  // held until the context below is gone
  const UdevPtr context(udev_new());
  if (!context) return inventory;
  std::set<std::string> usbWithPort;
  {
    const EnumeratePtr ttys(udev_enumerate_new(context.get()));
    if (!ttys || udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 ||
        udev_enumerate_scan_devices(ttys.get()) < 0)
      return inventory;
    for (udev_list_entry* e = udev_enumerate_get_list_entry(ttys.get()); e != nullptr;
         e = udev_list_entry_get_next(e)) {
      const DevicePtr tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(e)));
      if (!tty || !HasHardware(tty.get())) continue;
      const std::string node = Text(udev_device_get_devnode(tty.get()));
      if (node.empty()) continue;
      SerialDeviceInfo info = Describe(tty.get(), node);
      if (IsPlaceholder(tty.get(), node, info.driver)) {
        inventory.placeholders.push_back(node);
        continue;
      }
      if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device"))
        usbWithPort.insert(Text(udev_device_get_syspath(usb)));
      inventory.devices.push_back(std::move(info));
    }
  }
  const EnumeratePtr usbs(udev_enumerate_new(context.get()));
  if (!usbs || udev_enumerate_add_match_subsystem(usbs.get(), "usb") < 0 ||
      udev_enumerate_add_match_property(usbs.get(), "DEVTYPE", "usb_device") < 0 ||
      udev_enumerate_scan_devices(usbs.get()) < 0)
    return inventory;
  for (udev_list_entry* e = udev_enumerate_get_list_entry(usbs.get()); e != nullptr; e = udev_list_entry_get_next(e)) {
    const std::string syspath = udev_list_entry_get_name(e);
    if (usbWithPort.count(syspath) != 0) continue;
    const DevicePtr usb(udev_device_new_from_syspath(context.get(), syspath.c_str()));
    if (!usb) continue;
    UsbAdapterWithoutPort adapter;
    AddUsbIdentity(usb.get(), nullptr, adapter.vendorId, adapter.productId, adapter.vendorName, adapter.productName,
                   nullptr);
    if (IsKnownSerialAdapter(adapter.vendorId, adapter.productId))
      inventory.adaptersWithoutPort.push_back(std::move(adapter));
  }
  return inventory;
}

std::optional<SerialDeviceInfo> DescribeSerialDevice(const std::string& device) {
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
  const std::lock_guard guard(UdevLock());  // held until the context below is gone
  const UdevPtr context(udev_new());
  if (!context) return std::nullopt;
  const DevicePtr tty(udev_device_new_from_devnum(context.get(), 'c', status.st_rdev));
  if (!tty || !HasHardware(tty.get())) return std::nullopt;
  return Describe(tty.get(), device);
}

}  // namespace naru
