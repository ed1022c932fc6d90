/*
 * Buffers received bytes together with the line speed and arrival time of each, in three parallel
 * vectors that Feed and Drop keep the same length. Next resynchronises on the start byte and cuts
 * one frame of the length its fmt code fixes, noting checksum, speed match and first-byte time.
 * DiscardStale and StaleDeadline let the caller throw away an incomplete frame after kStaleAfter
 * without a byte.
 */
#include "sim/RequestParser.h"

#include <algorithm>

#include "link/Crc8.h"
#include "link/Frame.h"
#include "sim/SensorModel.h"

namespace naru::sim {

void RequestParser::Feed(const std::uint8_t* data, std::size_t n, std::uint32_t lineSpeed, Clock::time_point now) {
  if (n == 0) return;
  bytes_.insert(bytes_.end(), data, data + n);
  // One speed and one time per byte, so the three vectors stay aligned by index.
  speeds_.insert(speeds_.end(), n, lineSpeed);
  times_.insert(times_.end(), n, now);
  lastByte_ = now;
}

void RequestParser::Drop(std::size_t n) {
  // Clamped, so dropping more than is held just empties the buffers.
  const auto count = static_cast<std::ptrdiff_t>(std::min(n, bytes_.size()));
  bytes_.erase(bytes_.begin(), bytes_.begin() + count);
  speeds_.erase(speeds_.begin(), speeds_.begin() + count);
  times_.erase(times_.begin(), times_.begin() + count);
}

std::optional<ParsedRequest> RequestParser::Next(std::uint32_t listenSpeed) {
  for (;;) {
    const auto start = std::find(bytes_.begin(), bytes_.end(), FRAME_START);
    Drop(static_cast<std::size_t>(start - bytes_.begin()));
    // Start byte, address and fmt must all be present before the frame's length is known.
    if (bytes_.size() < 3) return std::nullopt;
    const std::uint8_t fmt = bytes_[2];
    const std::optional<std::uint16_t> payload = KnownRequestLength(fmt);
    if (!payload) {
      // Only the start byte goes, so a start byte inside the discarded bytes can still begin the
      // real frame on the next pass.
      Drop(1);
      continue;
    }
    // The checksum is the frame's last byte, computed over all bytes before it.
    const std::size_t total = *payload + kFrameOverhead;
    if (bytes_.size() < total) return std::nullopt;
    ParsedRequest request;
    request.bytes.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(total));
    request.fmt = fmt;
    request.checksumOk = request.bytes[total - 1] == Crc8(request.bytes.data(), total - 1);
    // A single byte received at another speed makes atSpeed false for the whole frame.
    request.atSpeed = std::all_of(speeds_.begin(), speeds_.begin() + static_cast<std::ptrdiff_t>(total),
                                  [listenSpeed](std::uint32_t s) { return s == listenSpeed; });
    request.lineSpeed = speeds_[total - 1];
    request.firstByte = times_.front();
    Drop(total);
    return request;
  }
}

bool RequestParser::DiscardStale(Clock::time_point now) {
  // Only Feed moves lastByte_, so a frame goes stale kStaleAfter after its last byte arrived;
  // everything pending is then cleared.
  if (bytes_.empty() || now - lastByte_ < kStaleAfter) return false;
  Clear();
  return true;
}

std::optional<RequestParser::Clock::time_point> RequestParser::StaleDeadline() const {
  if (bytes_.empty()) return std::nullopt;
  return lastByte_ + kStaleAfter;
}

void RequestParser::Clear() noexcept {
  bytes_.clear();
  speeds_.clear();
  times_.clear();
}

}  // namespace naru::sim
