// termios2 + poll implementation of SerialDevice for Linux.
#include <asm/termbits.h>  // termios2, BOTHER; must not meet <termios.h> in this file
#include <fcntl.h>
#include <linux/serial.h>  // serial_struct, ASYNC_LOW_LATENCY
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "link/platform/SerialDevice.h"

namespace naru {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

/// The one place where the system's reasons for a failed open become ours.
OpenError OpenErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:  // a device node without hardware behind it (an absent ttyS)
    case ENODEV: return OpenError::NotFound;
    case EACCES:
    case EPERM: return OpenError::AccessDenied;
    case EBUSY:        // open() of a tty that another process holds with TIOCEXCL
    case EWOULDBLOCK:  // flock() refused: another open holds the lock
      return OpenError::Busy;
    default: return OpenError::Other;
  }
}

/// An eventfd that the device polls beside its tty: written once, it stays readable, so every
/// wait from then on ends at once.
class EventFdInterrupt final : public DeviceInterrupt {
 public:
  EventFdInterrupt() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~EventFdInterrupt() override {
    if (fd_ >= 0) ::close(fd_);
  }
  EventFdInterrupt(const EventFdInterrupt&) = delete;
  EventFdInterrupt& operator=(const EventFdInterrupt&) = delete;

  void Fire() noexcept override {
    fired_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    if (fd_ >= 0) {
      [[maybe_unused]] const ssize_t ignored = ::write(fd_, &one, sizeof one);
    }
  }
  [[nodiscard]] bool Fired() const noexcept { return fired_.load(std::memory_order_acquire); }
  /// -1 when no eventfd could be made: the waits then run out their time as before.
  [[nodiscard]] int fd() const noexcept { return fd_; }

 private:
  int fd_;
  std::atomic<bool> fired_{false};
};

class PosixSerialDevice final : public SerialDevice {
 public:
  explicit PosixSerialDevice(int fd) : fd_(fd), interrupt_(std::make_shared<EventFdInterrupt>()) {}
  ~PosixSerialDevice() override {
    ::flock(fd_, LOCK_UN);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  bool Configure(const LineSettings& s) override {
    struct termios2 tio {};
    if (::ioctl(fd_, TCGETS2, &tio) != 0) return false;
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                          IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Both speed fields go: an input speed left in CIBAUD would override c_ispeed below.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    switch (s.dataBits) {
      case 5: tio.c_cflag |= CS5; break;
      case 6: tio.c_cflag |= CS6; break;
      case 7: tio.c_cflag |= CS7; break;
      case 8: tio.c_cflag |= CS8; break;
      default: return false;
    }
    if (s.parity == 'e' || s.parity == 'o') {
      tio.c_cflag |= PARENB;
      if (s.parity == 'o') tio.c_cflag |= PARODD;
      tio.c_iflag |= INPCK;
    } else if (s.parity != 'n') {
      return false;
    }
    if (s.stopBits == 2) tio.c_cflag |= CSTOPB;
    else if (s.stopBits != 1) return false;
    tio.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = s.baudRate;
    tio.c_ospeed = s.baudRate;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd_, TCSETS2, &tio) != 0) return false;
    struct termios2 check {};
    return ::ioctl(fd_, TCGETS2, &check) == 0 && check.c_ospeed == s.baudRate && check.c_ispeed == s.baudRate;
  }

  std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadLimits& limits) override {
    std::size_t got = 0;
    const bool totalLimited = limits.totalMs != 0;
    const auto totalDeadline = Clock::now() + std::chrono::milliseconds(limits.totalMs);
    Clock::time_point intervalDeadline{};
    while (got < count) {
      // The next wait is the lesser of what remains of the total and of the interval limit;
      // the interval limit applies only once the first byte has arrived.
      int waitMs = -1;
      if (totalLimited) waitMs = RemainingMs(totalDeadline);
      if (got > 0 && limits.intervalMs != 0) {
        const int interval = RemainingMs(intervalDeadline);
        waitMs = waitMs < 0 ? interval : std::min(waitMs, interval);
      }
      if (waitMs == 0 || Interrupted()) break;
      pollfd fds[2] = {{fd_, POLLIN, 0}, {interrupt_->fd(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, waitMs);
      if (ready < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (ready == 0) continue;  // the deadlines decide on the next turn
      if (Interrupted()) break;
      const pollfd& pfd = fds[0];
      if ((pfd.revents & POLLIN) == 0) {
        // Hang-up or error without data: an unplugged adapter, or a line whose other side closed.
        if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
        break;
      }
      const ssize_t n = ::read(fd_, buffer + got, count - got);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        if (errno == EIO || errno == ENODEV || errno == ENXIO) gone_ = true;
        break;
      }
      if (n == 0) {
        // A hung-up tty reads 0 at once; with POLLIN alone it would be an end of data that a
        // serial line never has, so it counts as gone as well.
        gone_ = true;
        break;
      }
      got += static_cast<std::size_t>(n);
      intervalDeadline = Clock::now() + std::chrono::milliseconds(limits.intervalMs);
    }
    return got;
  }

  std::size_t Write(const std::uint8_t* buffer, std::size_t count, std::uint32_t totalMs) override {
    std::size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    while (sent < count) {
      const ssize_t n = ::write(fd_, buffer + sent, count - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EIO || errno == ENODEV || errno == ENXIO)) {
        gone_ = true;  // the adapter was unplugged under us
        break;
      }
      if (n < 0 && errno != EAGAIN) break;
      const int waitMs = totalMs == 0 ? -1 : RemainingMs(deadline);
      if (waitMs == 0 || Interrupted()) break;
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {interrupt_->fd(), POLLIN, 0}};
      if (::poll(fds, 2, waitMs) <= 0 && errno != EINTR) break;
      if (Interrupted()) break;
      const pollfd& pfd = fds[0];
      if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (pfd.revents & POLLOUT) == 0) {
        gone_ = true;
        break;
      }
    }
    return sent;
  }

  void DiscardInput() override { ::ioctl(fd_, TCFLSH, TCIFLUSH); }
  void DiscardOutput() override { ::ioctl(fd_, TCFLSH, TCOFLUSH); }
  bool Gone() const noexcept override { return gone_ || interrupt_->Fired(); }
  std::shared_ptr<DeviceInterrupt> Interrupt() override { return interrupt_; }

 private:
  /// The device was removed (see DeviceInterrupt): the wait ends and the device is gone.
  bool Interrupted() noexcept {
    if (!interrupt_->Fired()) return false;
    gone_ = true;
    return true;
  }

  int fd_;
  bool gone_ = false;  // sticky: a device that hung up never comes back on this descriptor
  const std::shared_ptr<EventFdInterrupt> interrupt_;
};

}  // namespace

OpenResult OpenSerialDevice(const std::string& path) {
  // A port that is not there is told by its missing node, without an open: a scan asks for 255
  // of them, and umockdev's preload (the tests' mocked adapters) keeps an entry for every failed
  // open of a /dev path until it aborts.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    return {nullptr, OpenErrorFromErrno(errno)};
  }
  // O_NONBLOCK: neither the open nor later reads may block; poll() does the waiting.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, OpenErrorFromErrno(errno)};
  // TIOCEXCL keeps other unprivileged opens out; the advisory lock also keeps out processes that
  // TIOCEXCL lets through (root) and a second open inside this process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    return {nullptr, OpenErrorFromErrno(error)};
  }
  // USB serial adapters hold received bytes back for up to 16 ms by default; the bootloader's
  // one-byte acknowledgements would each pay that. Ask for low latency where the driver offers
  // it (pseudo-terminals and some drivers do not; that is fine).
  struct serial_struct serial {};
  constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
  if (::ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & kLowLatency) == 0) {
    serial.flags |= kLowLatency;
    (void)::ioctl(fd, TIOCSSERIAL, &serial);
  }
  return {std::make_unique<PosixSerialDevice>(fd), OpenError::None};
}

}  // namespace naru
