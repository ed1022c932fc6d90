#pragma once
// Carries a line between two pseudo-terminals: the master of the one the program opens (a mocked
// adapter's tty, whose master umockdev holds) and the slave of the simulated sensor's own. The
// line speed the program sets is set on the sensor's side before each byte is passed on, since
// the simulated sensor answers only at its own speed.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>  // ptsname_r
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace naru::test {

class PtyRelay {
 public:
  /// Relays between `programMaster` (not owned) and the slave at `sensorSlave` until destroyed.
  /// Under umockdev's preload, `sensorSlave` must not be named by a /dev path (the preload takes
  /// over the ioctls of what is opened through one): a link to it elsewhere does.
  PtyRelay(int programMaster, const std::string& sensorSlave)
      : programMaster_(programMaster),
        sensorSlave_(::open(sensorSlave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
        stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (programMaster_ < 0 || sensorSlave_ < 0 || stop_ < 0) return;
    // The program's slave held open here as well: a master whose slave is closed (before the
    // program opens it, between its opens) polls as hung up.
    char slave[128];
    if (ptsname_r(programMaster_, slave, sizeof slave) == 0)
      programHolder_ = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (programHolder_ < 0) return;
    struct termios2 tio {};
    ::ioctl(sensorSlave_, TCGETS2, &tio);
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    ::ioctl(sensorSlave_, TCSETS2, &tio);
    thread_ = std::thread([this] { Run(); });
  }
  ~PtyRelay() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (sensorSlave_ >= 0) ::close(sensorSlave_);
    if (programHolder_ >= 0) ::close(programHolder_);
    if (stop_ >= 0) ::close(stop_);
  }
  PtyRelay(const PtyRelay&) = delete;
  PtyRelay& operator=(const PtyRelay&) = delete;

  [[nodiscard]] bool ok() const noexcept { return thread_.joinable(); }

 private:
  void Run() {
    for (;;) {
      pollfd fds[3] = {{stop_, POLLIN, 0}, {programMaster_, POLLIN, 0}, {sensorSlave_, POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[0].revents != 0) return;
      if ((fds[1].revents & POLLIN) != 0) {
        FollowLineSettings();
        if (!Pass(programMaster_, sensorSlave_)) return;
      }
      if ((fds[2].revents & POLLIN) != 0 && !Pass(sensorSlave_, programMaster_)) return;
      // A side that hung up without data: nothing more will come from it.
      if ((fds[1].revents & POLLIN) == 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
      if ((fds[2].revents & POLLIN) == 0 && (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    }
  }

  /// The program's settings (read through the master: they are its slave's) on the sensor's line.
  void FollowLineSettings() {
    struct termios2 program {};
    struct termios2 sensor {};
    if (::ioctl(programMaster_, TCGETS2, &program) != 0 || ::ioctl(sensorSlave_, TCGETS2, &sensor) != 0) return;
    if (sensor.c_ospeed == program.c_ospeed && sensor.c_cflag == program.c_cflag) return;
    sensor.c_cflag = program.c_cflag;
    sensor.c_ispeed = program.c_ispeed;
    sensor.c_ospeed = program.c_ospeed;
    ::ioctl(sensorSlave_, TCSETS2, &sensor);
  }

  static bool Pass(int from, int to) {
    std::uint8_t buffer[512];
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) return n < 0 && errno == EAGAIN;
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = ::write(to, buffer + sent, static_cast<std::size_t>(n - sent));
      if (w < 0 && errno == EAGAIN) {
        pollfd out{to, POLLOUT, 0};
        ::poll(&out, 1, 1000);
        continue;
      }
      if (w <= 0) return false;
      sent += w;
    }
    return true;
  }

  int programMaster_;
  int sensorSlave_;
  int programHolder_ = -1;
  int stop_;
  std::thread thread_;
};

}  // namespace naru::test
