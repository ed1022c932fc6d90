#pragma once
// A USB serial adapter between the simulated sensor's line and the program, as real ones behave
// and a pseudo-terminal does not: a latency timer that holds received bytes back, an RS-485 echo
// of every byte sent, and a transceiver that loses the first bytes of a fast answer.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace naru::sim {

struct AdapterOptions {
  /// The latency timer in ms: bytes on their way to the program are held until kAdapterPacket of
  /// them wait or the timer runs out (it starts with the first byte held and again after each full
  /// packet). 0 with no `latencyFile`: nothing is held, as on a bare pseudo-terminal.
  std::uint32_t latencyMs = 0;
  /// When set, the timer is read from this file each time it starts (a number of ms, as the
  /// adapter's sysfs latency_timer holds it), so a change made by the program shows at once;
  /// `latencyMs` while the file cannot be read.
  std::string latencyFile{};
  /// Every byte the program sends comes back to it ahead of the answer (a two-wire RS-485 adapter).
  bool echo = false;
  /// The first bytes of every answer of the application protocol are lost (a transceiver that
  /// turns round too late). The bootloader's one-byte replies are left whole: a lost
  /// acknowledgement cannot be told from a refused command, so no program could update through it.
  int lostAnswerBytes = 0;

  [[nodiscard]] bool HoldsBytes() const noexcept { return latencyMs > 0 || !latencyFile.empty(); }
};

/// Data bytes in one USB packet of an FTDI adapter (64 less two status bytes).
inline constexpr std::size_t kAdapterPacket = 62;

/// The timer's value now: the file's number when it holds one (0..255), else `options.latencyMs`.
[[nodiscard]] std::chrono::milliseconds AdapterLatency(const AdapterOptions& options);

/// The adapter's receive buffer towards the program. Pure bookkeeping: the caller says the time.
class HeldBytes {
 public:
  using Clock = std::chrono::steady_clock;

  /// Bytes that reach the adapter from the line: byte k at `first` + k * `byteTime`. `latency` is
  /// the timer's value should this start it.
  void Push(const std::uint8_t* data, std::size_t n, Clock::time_point first, Clock::duration byteTime,
            Clock::duration latency);
  /// What goes to the program at `now`: full packets as soon as they are there, the rest once the
  /// timer has run out.
  [[nodiscard]] std::vector<std::uint8_t> TakeDue(Clock::time_point now);
  /// When TakeDue may next have something; empty when nothing is held.
  [[nodiscard]] std::optional<Clock::time_point> NextEvent() const;
  [[nodiscard]] bool Empty() const noexcept { return bytes_.empty(); }
  void Clear() noexcept { bytes_.clear(); }

 private:
  struct Byte {
    std::uint8_t value;
    Clock::time_point due;
  };
  std::size_t CountDue(Clock::time_point now) const;
  std::deque<Byte> bytes_;
  Clock::time_point timerStart_{};
  Clock::duration latency_{};
};

}  // namespace naru::sim
