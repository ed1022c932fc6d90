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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

  /// A program started as the ordinary user: its command line and the environment entries it
  /// needs on top of the test's.
  struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;
  };

  /// `argv` started as the ordinary user through setpriv when the process is root (else as is),
  /// needing nothing that user cannot read. The clone the suite was built in may lie in a folder
  /// that user cannot enter (a clone under /root), so the program is copied into `readableDir`
  /// (a folder the user may read, e.g. one given with GiveToOrdinaryUser), and so is a
  /// sanitizer's suppressions file named in TSAN_OPTIONS, ASAN_OPTIONS, UBSAN_OPTIONS or
  /// LSAN_OPTIONS, whose entry then names the copy. The program must need no library of the
  /// build folder (ours link the project statically).
  static Command AsOrdinaryUser(std::vector<std::string> argv, const std::string& readableDir) {
    Command command;
    if (::geteuid() != 0 || argv.empty()) {
      command.argv = std::move(argv);
      return command;
    }
    namespace fs = std::filesystem;
    const auto copyReadable = [&readableDir](const std::string& from, const std::string& name, fs::perms mode) {
      const std::string to = readableDir + "/" + name;
      std::error_code failed;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed);
      fs::permissions(to, mode, failed);
      return to;
    };
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms runnable = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    argv.front() = copyReadable(argv.front(), fs::path(argv.front()).filename().string(), runnable);
    for (const char* variable : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      const char* value = std::getenv(variable);
      if (value == nullptr) continue;
      std::string options = value;
      // The options are separated by spaces or colons; the file name runs to the next of them.
      const std::string key = "suppressions=";
      std::size_t at = options.find(key);
      if (at == std::string::npos || (at > 0 && options[at - 1] != ' ' && options[at - 1] != ':')) continue;
      at += key.size();
      const std::size_t end = options.find_first_of(" :", at);
      const std::string file = options.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const std::string copy = copyReadable(file, std::string(variable) + ".supp", readable);
      options.replace(at, file.size(), copy);
      command.env.push_back(std::string(variable) + "=" + options);
    }
    command.argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    command.argv.insert(command.argv.end(), argv.begin(), argv.end());
    return command;
  }

 private:
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool dropped_ = false;
  std::string failure_;
};

}  // namespace naru::test
