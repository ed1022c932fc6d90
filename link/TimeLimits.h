#pragma once
// The serial port's time limits, named for the exchange they bound. The read limits follow the
// Windows model: the interval limit runs between bytes once the first has come, and the whole
// read must end within multiplier x bytes + constant; a write within multiplier x bytes + constant.
#include <cstdint>

namespace naru {

/// One set of limits for CSerialPort::SetTimeouts, in milliseconds.
struct TimeLimits {
  std::uint32_t readInterval = 0;
  std::uint32_t readMultiplier = 0;
  std::uint32_t readConstant = 0;
  std::uint32_t writeMultiplier = 0;
  std::uint32_t writeConstant = 0;

  friend bool operator==(const TimeLimits&, const TimeLimits&) = default;
};

/// A wait for one bootloader byte (an acknowledgement) of up to `ms` on a quiet line.
[[nodiscard]] constexpr TimeLimits AcknowledgementWithin(std::uint32_t ms) { return {20, 10, ms, 10, 100}; }

namespace time_limits {

/// A read exchange of the application protocol: the answer follows at once and scales with its size.
inline constexpr TimeLimits kReadTransaction{150, 15, 10, 10, 100};
/// A write exchange: the sensor may store to its flash before it answers.
inline constexpr TimeLimits kWriteTransaction{200, 100, 5000, 10, 100};
/// A port that the discovery has just opened.
inline constexpr TimeLimits kScan{20, 10, 100, 10, 100};
/// Left on the port once the discovery has found the sensor on it.
inline constexpr TimeLimits kFound{20, 10, 2000, 10, 100};
/// The bootloader's line between its commands.
inline constexpr TimeLimits kBootloaderLine{20, 10, 100, 10, 100};
/// Acknowledgement of a bootloader command byte, and of an address.
inline constexpr TimeLimits kCommandAck = AcknowledgementWithin(500);
inline constexpr TimeLimits kAddressAck = AcknowledgementWithin(500);
/// Acknowledgement of an erase: the bootloader answers when the pages are erased.
inline constexpr TimeLimits kEraseAck = AcknowledgementWithin(10000);
/// Acknowledgement of a block written to the flash, and of Go.
inline constexpr TimeLimits kWriteAck = AcknowledgementWithin(2000);
inline constexpr TimeLimits kGoAck = AcknowledgementWithin(2000);
/// The answer to the probe that asks whether a bootloader listens.
inline constexpr TimeLimits kBootloaderProbe = AcknowledgementWithin(500);
/// The gap that ends the rest of the probe's answer, which is read and dropped.
inline constexpr TimeLimits kBootloaderProbeTail = AcknowledgementWithin(50);

}  // namespace time_limits

/// Every limit that the sensor object uses, one for each kind of exchange. The program keeps the
/// defaults; a test of a silent sensor may hand in shorter ones.
struct SensorTimeLimits {
  TimeLimits readTransaction = time_limits::kReadTransaction;
  TimeLimits writeTransaction = time_limits::kWriteTransaction;
  TimeLimits scan = time_limits::kScan;
  TimeLimits found = time_limits::kFound;
  TimeLimits bootloaderLine = time_limits::kBootloaderLine;
  TimeLimits commandAck = time_limits::kCommandAck;
  TimeLimits addressAck = time_limits::kAddressAck;
  TimeLimits eraseAck = time_limits::kEraseAck;
  TimeLimits writeAck = time_limits::kWriteAck;
  TimeLimits goAck = time_limits::kGoAck;
  TimeLimits bootloaderProbe = time_limits::kBootloaderProbe;
  TimeLimits bootloaderProbeTail = time_limits::kBootloaderProbeTail;
};

}  // namespace naru
