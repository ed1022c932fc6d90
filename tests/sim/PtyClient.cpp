// Uses termios2 from <asm/termbits.h>, which cannot share a file with <termios.h>.
#include "PtyClient.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "link/Crc8.h"
#include "link/Frame.h"

namespace naru::test {

// Opens without becoming the controlling terminal and non-blocking, so reads and writes never
// stall; a failed open leaves fd_ at -1, which ok() reports.
PtyClient::PtyClient(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

PtyClient::~PtyClient() {
  if (fd_ >= 0) ::close(fd_);
}

// Starts from the current settings and clears the input, output and local flags so bytes pass raw;
// BOTHER makes c_ispeed and c_ospeed take any integer rate, such as 14400, not only the fixed B
// constants.
bool PtyClient::SetSpeed(std::uint32_t baud) {
  struct termios2 tio {};
  if (::ioctl(fd_, TCGETS2, &tio) != 0) return false;
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
  tio.c_ispeed = baud;
  tio.c_ospeed = baud;
  // VMIN and VTIME at 0 make read return at once with whatever is there; Receive does the waiting
  // with poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return ::ioctl(fd_, TCSETS2, &tio) == 0;
}

// Loops because write may take only part of the buffer; EAGAIN or EINTR waits up to 100 ms for
// room and tries again, and any other error or a zero-byte write returns false.
bool PtyClient::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pfd{fd_, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// May return fewer than count bytes when the deadline passes first.
std::vector<std::uint8_t> PtyClient::Receive(std::size_t count, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::uint8_t> out;
  const auto deadline = Clock::now() + timeout;
  while (out.size() < count) {
    // Rounds the time left up to whole milliseconds, so 0.4 ms left polls for 1 ms instead of
    // stopping early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{fd_, POLLIN, 0};
    // A poll timeout or error loops back to check the deadline again.
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buffer[2048];
    // Reads no more than the bytes still wanted, so bytes past count stay in the line for the next
    // call.
    const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
    if (n > 0) out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

std::vector<std::uint8_t> Request(std::uint8_t fmt, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame(payload.size() + kFrameOverhead);
  BuildRequest(frame.data(), BROADCAST_ADDRESS, fmt, payload.data(), static_cast<std::uint16_t>(payload.size()));
  return frame;
}

// Four bytes longer than the payload: three header bytes, the payload from index 3, and the Crc8
// of everything before it in the last byte.
std::vector<std::uint8_t> Answer(std::uint8_t fmt, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame(payload.size() + 4);
  frame[0] = 0x31;
  frame[1] = 0xFF;
  frame[2] = fmt;
  std::copy(payload.begin(), payload.end(), frame.begin() + 3);
  frame.back() = Crc8(frame.data(), frame.size() - 1);
  return frame;
}

}  // namespace naru::test
