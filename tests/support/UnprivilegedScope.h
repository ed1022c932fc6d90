#pragma once
// Acting as an ordinary user inside a test, so that the kernel checks file modes for the test as
// it does for a technician who is not in the serial ports' group. The suite often runs as root,
// which opens anything whatever its mode: such a process lowers its effective user and group to
// "nobody" for the life of the scope and takes them back at the end (the saved user id stays 0).
// A process that is not root is an ordinary user already and changes nothing.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace naru::test {

class UnprivilegedScope {
 public:
  UnprivilegedScope() {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    uid_ = nobody != nullptr ? nobody->pw_uid : 65534;
    gid_ = nobody != nullptr ? nobody->pw_gid : 65534;
    // The group first, while the process may still change it.
    if (::setegid(gid_) != 0) {
      failure_ = std::string("setegid(nobody) failed: ") + std::strerror(errno);
      return;
    }
    if (::seteuid(uid_) != 0) {
      failure_ = std::string("seteuid(nobody) failed: ") + std::strerror(errno);
      (void)::setegid(0);
      return;
    }
    dropped_ = true;
  }
  ~UnprivilegedScope() {
    if (!dropped_) return;
    (void)::seteuid(0);
    (void)::setegid(0);
  }
  UnprivilegedScope(const UnprivilegedScope&) = delete;
  UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

  /// Empty when the process now acts as an ordinary user for `path`, a file with mode 0 that an
  /// ordinary user must not be able to open; otherwise why not, for GTEST_SKIP.
  [[nodiscard]] std::string CannotActAsOrdinaryUser(const std::string& path) const {
    if (!failure_.empty()) return failure_ + " (the machine cannot lower this process's rights)";
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return "a file with mode 0 still opens: this process keeps the right to override file modes";
    }
    if (errno != EACCES) return std::string("opening a file with mode 0 failed otherwise: ") + std::strerror(errno);
    return {};
  }

  /// Before the scope: gives `path` to the user the scope acts as, so that the test's own folders
  /// stay usable while it acts as that user. Does nothing when the process is not root.
  static void GiveToOrdinaryUser(const std::string& path) {
    if (::geteuid() != 0) return;
    const passwd* nobody = ::getpwnam("nobody");
    (void)::chown(path.c_str(), nobody != nullptr ? nobody->pw_uid : 65534, nobody != nullptr ? nobody->pw_gid : 65534);
  }

 private:
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool dropped_ = false;
  std::string failure_;
};

}  // namespace naru::test
