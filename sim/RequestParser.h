#pragma once
// Cuts the byte stream a sensor hears into request frames.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace naru::sim {

/// One complete request candidate: start byte, address, a known fmt code, its payload, checksum.
struct ParsedRequest {
  std::vector<std::uint8_t> bytes;
  std::uint8_t fmt = 0;
  bool checksumOk = false;
  /// True when every byte of the frame arrived while the line ran at the speed given to Next().
  bool atSpeed = false;
  std::uint32_t lineSpeed = 0;  ///< the speed the frame's last byte arrived at
  std::chrono::steady_clock::time_point firstByte{};
};

/// Bytes before a start byte are dropped; a start byte followed by an unknown fmt code is dropped
/// alone (the frame's length is unknown, so the next start byte may begin the real frame); a frame
/// of known length with a bad checksum is returned (for the log) and dropped whole.
class RequestParser {
 public:
  using Clock = std::chrono::steady_clock;
  /// How long an incomplete frame may wait for its next byte before it is thrown away.
  static constexpr std::chrono::milliseconds kStaleAfter{100};

  /// Adds bytes that arrived at `now` while the slave was set to `lineSpeed`.
  void Feed(const std::uint8_t* data, std::size_t n, std::uint32_t lineSpeed, Clock::time_point now);
  /// The next complete frame, if any; `listenSpeed` decides `atSpeed`.
  [[nodiscard]] std::optional<ParsedRequest> Next(std::uint32_t listenSpeed);
  /// Drops an incomplete frame whose last byte is older than kStaleAfter; true if it did.
  bool DiscardStale(Clock::time_point now);
  /// When an incomplete frame will turn stale; empty when nothing waits.
  [[nodiscard]] std::optional<Clock::time_point> StaleDeadline() const;
  void Clear() noexcept;
  [[nodiscard]] std::size_t Pending() const noexcept { return bytes_.size(); }

 private:
  void Drop(std::size_t n);

  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint32_t> speeds_;     // per byte
  std::vector<Clock::time_point> times_;  // per byte
  Clock::time_point lastByte_{};
};

}  // namespace naru::sim
