#pragma once
// Serial devices as they come and go: the device manager's news of ports added and removed (an
// adapter plugged in or pulled), through one descriptor that the caller polls. One implementation
// per platform; callers never see the device manager's own library.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace naru {

struct SerialEvent {
  enum class Kind : std::uint8_t { Added, Removed };
  Kind kind = Kind::Added;
  std::string device;  ///< the device node: "/dev/ttyUSB1"
  std::string serial;  ///< the adapter's serial number where the system knows it, else empty
  std::string byPath;  ///< "/dev/serial/by-path/...", else empty

  friend bool operator==(const SerialEvent&, const SerialEvent&) = default;
};

/// A watch on serial devices. Not safe to share between threads: one thread polls and drains it.
class SerialEventWatch {
 public:
  virtual ~SerialEventWatch() = default;
  /// Becomes readable (POLLIN) when events wait; a QSocketNotifier or poll() watches it.
  [[nodiscard]] virtual int fd() const noexcept = 0;
  /// The events that wait, oldest first; empty when none do. Never blocks.
  [[nodiscard]] virtual std::vector<SerialEvent> Drain() = 0;
};

/// A watch on the serial devices from now on; null when the device manager cannot be watched
/// (the program then notices an unplugged adapter by its hang-up or its silence alone).
[[nodiscard]] std::unique_ptr<SerialEventWatch> WatchSerialEvents();

}  // namespace naru
