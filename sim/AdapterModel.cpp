/*
 * Models the adapter's receive side in time. AdapterLatency reads the timer's value each time it
 * starts; HeldBytes takes bytes with their arrival times through Push, releases them through
 * TakeDue in full packets or all at once when the timer runs out, and NextEvent tells the caller
 * when TakeDue is next worth calling.
 */
#include "sim/AdapterModel.h"

#include <charconv>
#include <fstream>

namespace naru::sim {

std::chrono::milliseconds AdapterLatency(const AdapterOptions& options) {
  if (!options.latencyFile.empty()) {
    std::ifstream in(options.latencyFile);
    std::string text;
    if (in && std::getline(in, text)) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The number must start the line and lie in 0..255; text after it is ignored. A file that
      // cannot be read, an empty line or a value such as 300 falls back to latencyMs.
      if (ec == std::errc() && end != text.data() && value <= 255) return std::chrono::milliseconds(value);
    }
  }
  return std::chrono::milliseconds(options.latencyMs);
}

void HeldBytes::Push(const std::uint8_t* data, std::size_t n, Clock::time_point first, Clock::duration byteTime,
                     Clock::duration latency) {
  if (n == 0) return;
  // The latency is taken only when the buffer is empty, so a changed timer applies from its next
  // start.
  if (bytes_.empty()) {
    // The timer starts with the first byte in an empty buffer.
    timerStart_ = first;
    latency_ = latency;
  }
  // Example: three bytes with byteTime 1 ms and `first` at t are due at t, t+1 ms and t+2 ms.
  for (std::size_t k = 0; k < n; ++k) bytes_.push_back({data[k], first + byteTime * static_cast<Clock::rep>(k)});
}

std::size_t HeldBytes::CountDue(Clock::time_point now) const {
  std::size_t due = 0;
  while (due < bytes_.size() && bytes_[due].due <= now) ++due;
  return due;
}

std::vector<std::uint8_t> HeldBytes::TakeDue(Clock::time_point now) {
  std::vector<std::uint8_t> out;
  std::size_t due = CountDue(now);
  auto take = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(bytes_[i].value);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    due -= count;
  };
  // Example: 130 due bytes leave as two packets of 62, and the last 6 wait for the timer, now
  // restarted.
  while (due >= kAdapterPacket) {
    take(kAdapterPacket);
    timerStart_ = now;  // a packet sent starts the timer again
  }
  if (due > 0 && now >= timerStart_ + latency_) {
    take(due);
    timerStart_ = now;
  }
  return out;
}

std::optional<HeldBytes::Clock::time_point> HeldBytes::NextEvent() const {
  if (bytes_.empty()) return std::nullopt;
  // The timer running out, or a full packet's last byte arriving, whichever comes first.
  Clock::time_point next = timerStart_ + latency_;
  if (bytes_.size() >= kAdapterPacket) next = std::min(next, bytes_[kAdapterPacket - 1].due);
  // Never earlier than the first byte's due time, as no byte can leave before it has arrived.
  return std::max(next, bytes_.front().due);
}

}  // namespace naru::sim
