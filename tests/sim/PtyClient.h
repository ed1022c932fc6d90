#pragma once
// The host's end of the simulated sensor's line, for tests: opens the published COMn, sets its
// speed the way a serial port would, sends frames and collects answers with deadlines.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace naru::test {

class PtyClient {
 public:
  explicit PtyClient(const std::string& path);
  ~PtyClient();
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  [[nodiscard]] bool ok() const noexcept { return fd_ >= 0; }
  /// Raw 8N1 at any speed (termios2, BOTHER).
  [[nodiscard]] bool SetSpeed(std::uint32_t baud);
  [[nodiscard]] bool Send(const std::vector<std::uint8_t>& bytes);
  /// Collects up to `count` bytes; returns early only at the deadline.
  [[nodiscard]] std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

/// A request frame as the host builds it.
[[nodiscard]] std::vector<std::uint8_t> Request(std::uint8_t fmt, const std::vector<std::uint8_t>& payload = {});
/// The answer a sensor gives: 0x31, 0xFF, fmt, payload, Crc8.
[[nodiscard]] std::vector<std::uint8_t> Answer(std::uint8_t fmt, const std::vector<std::uint8_t>& payload);

}  // namespace naru::test
