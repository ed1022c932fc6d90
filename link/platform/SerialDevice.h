#pragma once
// The serial device as the operating system offers it. One implementation per platform; the
// protocol code above it never sees termios.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace naru {

struct LineSettings {
  std::uint32_t baudRate = 0;
  char parity = 'n';  // 'n', 'e' or 'o'
  int dataBits = 8;
  int stopBits = 1;
};

/// Read timeouts as the platform-neutral model has them: a silence limit between bytes once
/// reception has begun, and a total budget for the whole call. 0 means "no limit" for either.
struct ReadLimits {
  std::uint32_t intervalMs = 0;
  std::uint32_t totalMs = 0;
};

/// Ends the waits on one open device from another thread: its removal, told by the system while an
/// exchange waits on it. Outlives the device when a copy is kept, so firing it late is harmless.
class DeviceInterrupt {
 public:
  virtual ~DeviceInterrupt() = default;
  /// Every Read and Write waiting on the device now or later returns at once, and the device
  /// counts as gone. Thread-safe; never blocks.
  virtual void Fire() noexcept = 0;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  /// Applies raw mode, the speed (any speed, not only the standard ones), parity, data and stop
  /// bits, no flow control. False when the device refuses.
  [[nodiscard]] virtual bool Configure(const LineSettings& settings) = 0;
  /// Reads up to `count` bytes within the limits; returns how many arrived.
  [[nodiscard]] virtual std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadLimits& limits) = 0;
  /// Writes `count` bytes within `totalMs` (0: no limit); returns how many were written.
  [[nodiscard]] virtual std::size_t Write(const std::uint8_t* buffer, std::size_t count, std::uint32_t totalMs) = 0;
  virtual void DiscardInput() = 0;
  virtual void DiscardOutput() = 0;
  /// True once the device has hung up (an unplugged USB adapter, a pseudo-terminal whose other
  /// side closed): a Read or Write that came back short did so because the device is gone, not
  /// because the time ran out, and nothing will ever arrive on it again.
  [[nodiscard]] virtual bool Gone() const noexcept { return false; }
  /// What ends this device's waits from another thread; null where the platform has nothing of
  /// the kind (a wait then runs out its time).
  [[nodiscard]] virtual std::shared_ptr<DeviceInterrupt> Interrupt() { return nullptr; }
};

/// Why a device could not be opened. The system's error numbers are mapped to these in one place
/// (the platform's source file), so that nothing above the platform layer reads errno.
enum class OpenError : std::uint8_t {
  None,          ///< opened
  NotFound,      ///< no such device: a port that is simply not there
  AccessDenied,  ///< the device exists, but this user may not open it
  Busy,          ///< another program (or another open in this one) holds the device
  Other,         ///< anything else: not a terminal, an I/O error, ...
};

struct OpenResult {
  std::unique_ptr<SerialDevice> device;  ///< null on failure
  OpenError error = OpenError::None;
};

/// Opens the device at `path` exclusively (a second open of the same device fails, also for
/// another process). On failure the device is null and `error` says why.
[[nodiscard]] OpenResult OpenSerialDevice(const std::string& path);

}  // namespace naru
