#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "link/AnswerSearch.h"
#include "link/TimeLimits.h"
#include "link/platform/SerialDevice.h"

namespace naru {

/// The program's one access to the serial line: one open port at a time, exact-count blocking
/// reads and writes bounded by a total-and-interval timeout model. No lock of its own: protocol
/// traffic runs inside CSensor's lock.
class CSerialPort {
 public:
  CSerialPort() = default;
  ~CSerialPort() { Close(); }
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  /// Opens a port by name (COM1..COM255), exclusively. Closes the port already open first.
  /// 1 on success; 0 (port closed, trace "Invalid Handle Value") when it cannot be opened.
  int Open(const std::string& name);
  /// Why the last Open failed (OpenError::None after a successful one); a name outside
  /// COM1..COM255 counts as NotFound.
  [[nodiscard]] OpenError lastOpenError() const noexcept { return lastOpenError_; }
  /// Uses `device`, opened by other means, as the open port (the fuzzing harness feeds the
  /// receive path from memory this way). Closes the port already open first.
  void Attach(std::unique_ptr<SerialDevice> device);
  void Close();
  [[nodiscard]] bool IsOpen() const noexcept;
  /// True when the open device has hung up (see SerialDevice::Gone): the short read or write
  /// just seen was the device going away, not a timeout.
  [[nodiscard]] bool Gone() const noexcept;
  /// What ends the open device's waits from another thread (see DeviceInterrupt); null when
  /// closed or when the platform has nothing of the kind.
  [[nodiscard]] std::shared_ptr<DeviceInterrupt> Interrupt() const;

  /// Read interval, read multiplier, read constant, write multiplier, write constant, in ms.
  int SetTimeouts(std::uint32_t readInterval, std::uint32_t readMultiplier, std::uint32_t readConstant,
                  std::uint32_t writeMultiplier, std::uint32_t writeConstant);
  /// The same limits as one named set.
  int SetTimeouts(const TimeLimits& limits) {
    return SetTimeouts(limits.readInterval, limits.readMultiplier, limits.readConstant, limits.writeMultiplier,
                       limits.writeConstant);
  }
  /// Mode string "baud,parity,data,stop" as made with "%d,n,8,1". Non-zero on success.
  int SetSettings(const std::string& mode);
  void PurgeRx();
  void PurgeTx();
  /// Non-zero only when exactly `count` bytes arrived within the timeouts.
  int Read(std::uint8_t* buffer, std::uint16_t offset, std::uint16_t count);
  /// What ReadUntil learns from its caller after each arrival.
  struct ReceiveProgress {
    bool complete = false;  ///< the bytes hold what the caller waits for
    bool begun = false;     ///< the answer proper has begun (an echo ahead of it does not count)
    std::size_t need = 1;   ///< at least this many more bytes before anything can change
  };
  using ReceiveStep = std::function<ReceiveProgress(std::span<const std::uint8_t> received)>;
  /// Reads into `buffer` (at most `capacity` bytes) until `step` says complete or the limits run
  /// out, and returns how many bytes arrived. The total budget is that of a read of `count` bytes
  /// (the answer's size, so an echo ahead of it comes within the same budget); the interval limit
  /// runs only once `step` says the answer has begun, so an echo followed by a sensor that takes
  /// its time (an erase, a write to its flash) is not cut short. Never reads past what `step` needs.
  std::size_t ReadUntil(std::uint8_t* buffer, std::size_t capacity, std::uint16_t count, const ReceiveStep& step);

  /// What the line has shown of an echo since the port was opened.
  [[nodiscard]] LineEcho echo() const noexcept { return echo_; }
  /// Keeps what the last answer showed; Unknown (it could not tell) changes nothing.
  void NoteEcho(LineEcho learned) noexcept {
    if (learned != LineEcho::Unknown) echo_ = learned;
  }

  /// Non-zero only when all `count` bytes were written.
  int Write(const std::uint8_t* buffer, std::uint16_t offset, std::uint16_t count);

 private:
  std::unique_ptr<SerialDevice> device_;
  OpenError lastOpenError_ = OpenError::None;
  LineEcho echo_ = LineEcho::Unknown;
  std::uint32_t readInterval_ = 0, readMultiplier_ = 0, readConstant_ = 0;
  std::uint32_t writeMultiplier_ = 0, writeConstant_ = 0;
};

/// Parses a mode string such as "19200,n,8,1"; false when it is malformed.
[[nodiscard]] bool ParseModeString(const std::string& mode, LineSettings& out);

}  // namespace naru
