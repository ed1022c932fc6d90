/*
 * Implements CSerialPort over a SerialDevice held through a unique_ptr. Open and Attach replace
 * any device already held, and while none is held every other call returns 0 or does nothing.
 * SetTimeouts only stores the five limits. Read, ReadUntil and Write turn them into per-call
 * budgets of multiplier × count + constant, worked out in 64 bits. ReadUntil hands control to the
 * caller's step after each arrival, and the step decides when the answer is complete and how many
 * bytes to ask for next. ParseModeString checks the text that SetSettings passes to the device.
 */
#include "link/SerialPort.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "link/PortNames.h"
#include "link/Trace.h"

namespace naru {

int CSerialPort::Open(const std::string& name) {
  Close();
  echo_ = LineEcho::Unknown;
  // NotFound is preset so that a name PortDevicePath rejects leaves that error; a found path
  // replaces it with OpenSerialDevice's own error.
  lastOpenError_ = OpenError::NotFound;
  if (const auto path = PortDevicePath(name)) {
    OpenResult opened = OpenSerialDevice(*path);
    device_ = std::move(opened.device);
    lastOpenError_ = opened.error;
  }
  if (!device_) {
    NARU_TRACE("Invalid Handle Value\r\n");
    return 0;
  }
  // The driver queues of POSIX ttys are fixed (at least 4096 bytes), so there is nothing to size.
  return 1;
}

void CSerialPort::Attach(std::unique_ptr<SerialDevice> device) {
  Close();
  echo_ = LineEcho::Unknown;
  device_ = std::move(device);
  // Attaching null leaves the port closed and records Other.
  lastOpenError_ = device_ ? OpenError::None : OpenError::Other;
}

void CSerialPort::Close() { device_.reset(); }

bool CSerialPort::IsOpen() const noexcept { return device_ != nullptr; }

bool CSerialPort::Gone() const noexcept { return device_ != nullptr && device_->Gone(); }

std::shared_ptr<DeviceInterrupt> CSerialPort::Interrupt() const { return device_ ? device_->Interrupt() : nullptr; }

int CSerialPort::SetTimeouts(std::uint32_t readInterval, std::uint32_t readMultiplier, std::uint32_t readConstant,
                             std::uint32_t writeMultiplier, std::uint32_t writeConstant) {
  // Limits are stored only while a device is open; when closed, the earlier values stay and 0 is
  // returned.
  if (!device_) return 0;
  readInterval_ = readInterval;
  readMultiplier_ = readMultiplier;
  readConstant_ = readConstant;
  writeMultiplier_ = writeMultiplier;
  writeConstant_ = writeConstant;
  return 1;
}

int CSerialPort::SetSettings(const std::string& mode) {
  if (!device_) return 0;
  LineSettings settings;
  if (!ParseModeString(mode, settings)) return 0;
  return device_->Configure(settings) ? 1 : 0;
}

void CSerialPort::PurgeRx() {
  if (device_) device_->DiscardInput();
}

void CSerialPort::PurgeTx() {
  if (device_) device_->DiscardOutput();
}

int CSerialPort::Read(std::uint8_t* buffer, std::uint16_t offset, std::uint16_t count) {
  if (!device_) return 0;
  // The product is formed in 64 bits so it cannot wrap before the cap at UINT32_MAX; for example,
  // multiplier 15, constant 10 and count 20 give 310 ms.
  const std::uint64_t total = std::uint64_t{readMultiplier_} * count + readConstant_;
  ReadLimits limits{readInterval_, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX))};
  if (total == 0) limits.totalMs = 0;
  // A short count is a failure even when some bytes came.
  return device_->Read(buffer + offset, count, limits) == count ? 1 : 0;
}

std::size_t CSerialPort::ReadUntil(std::uint8_t* buffer, std::size_t capacity, std::uint16_t count,
                                   const ReceiveStep& step) {
  if (!device_) return 0;
  using Clock = std::chrono::steady_clock;
  const std::uint64_t total = std::uint64_t{readMultiplier_} * count + readConstant_;
  // The deadline is fixed once for the whole loop, so each later device read gets only what
  // remains; with a total of 0 there is no overall deadline and totalMs stays 0.
  const auto deadline = Clock::now() + std::chrono::milliseconds(total);
  std::size_t got = 0;
  // The step is asked once before any read, with an empty span, so it can set need and begun
  // before the first byte.
  ReceiveProgress progress = step({buffer, got});
  while (!progress.complete && got < capacity) {
    ReadLimits limits;
    if (total != 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // The budget is spent: return with what has arrived so far.
      if (left <= 0) break;
      limits.totalMs = static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX));
    }
    // Within one call the device applies the interval limit from the call's first byte on.
    limits.intervalMs = readInterval_;
    if (progress.begun && readInterval_ != 0) {
      // Each call starts right after the last byte, so bounding the whole call by the interval
      // limit also bounds the silence before its first byte.
      limits.totalMs = limits.totalMs == 0 ? readInterval_ : std::min(limits.totalMs, readInterval_);
    }
    // At least 1, so a need of 0 still reads, and at most the space left; the loop condition keeps
    // capacity - got at least 1, so the clamp bounds stay ordered. For example, a need of 5 with
    // capacity 64 and got 62 asks for 2.
    const std::size_t want = std::clamp<std::size_t>(progress.need, 1, capacity - got);
    const std::size_t n = device_->Read(buffer + got, want, limits);
    if (n == 0) break;  // the limits ran out (or the device failed)
    got += n;
    // The step always sees every byte received so far, not only the new ones.
    progress = step({buffer, got});
  }
  // An incomplete answer still returns its byte count; the caller tells completion from its own
  // step.
  return got;
}

int CSerialPort::Write(const std::uint8_t* buffer, std::uint16_t offset, std::uint16_t count) {
  if (!device_) return 0;
  // The same formula bounds the write; for example, 10 ms × 64 bytes + 100 gives 740 ms.
  const std::uint64_t total = std::uint64_t{writeMultiplier_} * count + writeConstant_;
  const auto written =
      device_->Write(buffer + offset, count, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));
  if (written != count) {
    NARU_TRACE("Invalid number of byte written\r\n");
    return 0;
  }
  return 1;
}

// Exactly four comma-separated fields are required: a missing field comes back empty and fails its
// check, and text after a fourth comma leaves rest non-empty. For example, "19200,N,8,1" gives
// baud 19200, parity 'n', data 8 and stop 1.
bool ParseModeString(const std::string& mode, LineSettings& out) {
  // baud,parity,data,stop
  std::string_view rest = mode;
  auto field = [&rest]() {
    const auto comma = rest.find(',');
    std::string_view f = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    return f;
  };
  auto number = [](std::string_view text, std::uint32_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be digits: with "8x", from_chars stops before the end and the check
    // fails.
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
  };
  std::uint32_t baud = 0, data = 0, stop = 0;
  const std::string_view baudText = field(), parityText = field(), dataText = field(), stopText = field();
  if (!rest.empty() || !number(baudText, baud) || baud == 0 || parityText.size() != 1 || !number(dataText, data) ||
      !number(stopText, stop))
    return false;
  // OR with 0x20 maps only 'N', 'E' and 'O' onto their lowercase forms among the accepted letters,
  // so either case passes the next check.
  const char parity = static_cast<char>(parityText[0] | 0x20);
  if (parity != 'n' && parity != 'e' && parity != 'o') return false;
  // Data bits must be 5 to 8 and stop bits 1 or 2; "1.5" already fails as a number.
  if (data < 5 || data > 8 || (stop != 1 && stop != 2)) return false;
  out = LineSettings{baud, parity, static_cast<int>(data), static_cast<int>(stop)};
  return true;
}

}  // namespace naru
