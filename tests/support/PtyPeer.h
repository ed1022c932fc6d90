#pragma once
// A raw pseudo-terminal peer for tests of the port and the frame layer: the test publishes the
// slave as COMn and plays the other end of the line byte by byte.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace naru::test {

class PtyPeer {
 public:
  /// Creates a pseudo-terminal and links `dir`/`name` to its slave.
  PtyPeer(const std::string& dir, const std::string& name) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char path[128];
    if (ptsname_r(master_, path, sizeof path) != 0) return;
    slavePath_ = path;
    // Hold the slave open so the master does not see a hang-up between the client's opens.
    holder_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios2 tio {};
    ::ioctl(holder_, TCGETS2, &tio);
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    ::ioctl(holder_, TCSETS2, &tio);
    link_ = dir + "/" + name;
    std::filesystem::create_symlink(slavePath_, link_);
  }
  ~PtyPeer() {
    std::error_code ignored;
    if (!link_.empty()) std::filesystem::remove(link_, ignored);
    if (holder_ >= 0) ::close(holder_);
    if (master_ >= 0) ::close(master_);
  }
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  [[nodiscard]] bool ok() const noexcept { return holder_ >= 0; }

  /// The device goes away, as an unplugged adapter does: the line hangs up.
  void Vanish() {
    if (holder_ >= 0) ::close(holder_);
    if (master_ >= 0) ::close(master_);
    holder_ = master_ = -1;
  }

  void Send(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  /// Reads up to `count` bytes, waiting at most `timeout` for them all.
  std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd pfd{master_, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[256];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
      if (n <= 0) break;
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }

  /// The speed the client set on the line.
  [[nodiscard]] std::uint32_t LineSpeed() const {
    struct termios2 tio {};
    if (::ioctl(master_, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
  }

  /// The input speed in force on the line. The kernel stores it in c_ispeed as the speed that
  /// the input speed bits (CIBAUD) select, so this is the speed the line receives at.
  [[nodiscard]] std::uint32_t InputSpeed() const {
    struct termios2 tio {};
    if (::ioctl(master_, TCGETS2, &tio) != 0) return 0;
    return tio.c_ispeed;
  }

  /// Leaves an input speed on the line, as an earlier program may have: `code` is the value of
  /// the CIBAUD field (a B* constant, BOTHER with `speed`, or 0 to follow the output speed).
  bool PresetInputSpeed(tcflag_t code, std::uint32_t speed) {
    struct termios2 tio {};
    if (::ioctl(holder_, TCGETS2, &tio) != 0) return false;
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CIBAUD)) | (code << IBSHIFT);
    tio.c_ispeed = speed;
    return ::ioctl(holder_, TCSETS2, &tio) == 0;
  }

  /// The device that `name` links to (/dev/pts/N).
  [[nodiscard]] const std::string& slavePath() const noexcept { return slavePath_; }

 private:
  int master_ = -1;
  int holder_ = -1;
  std::string slavePath_;
  std::string link_;
};

}  // namespace naru::test
