#pragma once
// The fuzzing harness's serial device: what the sensor "sends" comes from the fuzz input, what
// the program writes is kept for the checks. A read gets what is left of the current answer, so
// an answer shorter than the read asks for behaves as a timeout on a real line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/platform/SerialDevice.h"

namespace naru::fuzz {

class MemorySerialDevice final : public SerialDevice {
 public:
  /// The bytes the line delivers from now on, replacing what was left; forgets what was written.
  void Answer(const std::uint8_t* bytes, std::size_t count) {
    answer_.assign(bytes, bytes + count);
    next_ = 0;
    written_.clear();
  }
  [[nodiscard]] const std::vector<std::uint8_t>& Written() const noexcept { return written_; }

  bool Configure(const LineSettings&) override { return true; }
  std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadLimits&) override {
    const std::size_t n = std::min(count, answer_.size() - next_);
    std::copy_n(answer_.begin() + static_cast<std::ptrdiff_t>(next_), n, buffer);
    next_ += n;
    return n;
  }
  std::size_t Write(const std::uint8_t* buffer, std::size_t count, std::uint32_t) override {
    written_.insert(written_.end(), buffer, buffer + count);
    return count;
  }
  // The answer stands for what arrives after the request, so a purge leaves it alone.
  void DiscardInput() override {}
  void DiscardOutput() override {}

 private:
  std::vector<std::uint8_t> answer_;
  std::size_t next_ = 0;
  std::vector<std::uint8_t> written_;
};

}  // namespace naru::fuzz
