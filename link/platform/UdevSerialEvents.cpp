// SerialEventWatch through a libudev monitor of the tty subsystem.
#include <libudev.h>

#include <algorithm>
#include <string_view>

#include "link/platform/SerialEvents.h"
#include "link/platform/UdevLock.h"

namespace naru {
namespace {

using udev_detail::UdevLock;

std::string Text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

/// The first of the device's links that starts with `prefix`, from the event's own DEVLINKS: a
/// removed device is no longer in sysfs or udev's database, so only the event can tell.
std::string LinkStartingWith(udev_device* device, std::string_view prefix) {
  for (udev_list_entry* e = udev_device_get_devlinks_list_entry(device); e != nullptr;
       e = udev_list_entry_get_next(e)) {
    const std::string_view link = udev_list_entry_get_name(e);
    if (link.starts_with(prefix)) return std::string(link);
  }
  const std::string links = Text(udev_device_get_property_value(device, "DEVLINKS"));
  for (std::size_t start = 0; start < links.size();) {
    const std::size_t end = std::min(links.find(' ', start), links.size());
    const std::string_view link = std::string_view(links).substr(start, end - start);
    if (link.starts_with(prefix)) return std::string(link);
    start = end + 1;
  }
  return {};
}

/// The adapter's serial number: udev's property where its rules set one, else (on an added
/// device, still in sysfs) the USB device's own attribute.
std::string SerialOf(udev_device* tty) {
  std::string serial = Text(udev_device_get_property_value(tty, "ID_SERIAL_SHORT"));
  if (!serial.empty()) return serial;
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device"))
    serial = Text(udev_device_get_sysattr_value(usb, "serial"));
  while (!serial.empty() && (serial.back() == '\n' || serial.back() == ' ')) serial.pop_back();
  return serial;
}

class UdevSerialEventWatch final : public SerialEventWatch {
 public:
  UdevSerialEventWatch(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
  ~UdevSerialEventWatch() override {
    const std::lock_guard guard(UdevLock());
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }
  UdevSerialEventWatch(const UdevSerialEventWatch&) = delete;
  UdevSerialEventWatch& operator=(const UdevSerialEventWatch&) = delete;

  int fd() const noexcept override { return udev_monitor_get_fd(monitor_); }

  std::vector<SerialEvent> Drain() override {
    std::vector<SerialEvent> events;
    const std::lock_guard guard(UdevLock());
    // The monitor's socket is non-blocking: receive returns null once nothing waits.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      const std::string action = Text(udev_device_get_action(device));
      const std::string node = Text(udev_device_get_devnode(device));
      if (!node.empty() && (action == "add" || action == "remove")) {
        SerialEvent event;
        event.kind = action == "add" ? SerialEvent::Kind::Added : SerialEvent::Kind::Removed;
        event.device = node;
        event.serial = SerialOf(device);
        event.byPath = LinkStartingWith(device, "/dev/serial/by-path/");
        events.push_back(std::move(event));
      }
      udev_device_unref(device);
    }
    return events;
  }

 private:
  udev* context_;
  udev_monitor* monitor_;
};

}  // namespace

std::unique_ptr<SerialEventWatch> WatchSerialEvents() {
  const std::lock_guard guard(UdevLock());
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  // "udev": the events after udev's rules ran, so that the device's links and properties are set.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevSerialEventWatch>(context, monitor);
}

}  // namespace naru
