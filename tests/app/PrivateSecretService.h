#pragma once
// A D-Bus session bus of the test's own with the desktop's keyring daemon on it, in a fresh data
// folder and without any display, so that whatever the keyring would have to ask the user (create
// a keyring, unlock one) fails: the store refuses, as when the technician cancels the prompt.
// The session bus is chosen once per process, so each test that uses one runs in a process of
// its own (ctest does that); construct it before anything talks to the session bus.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace naru::test {

// The daemons are started with posix_spawn (ChildProcess), not QProcess: QProcess starts its
// child in the test's own address space, where the child's calls into the C library run through
// ThreadSanitizer's hooks with the test thread's state, and later reports about mutexes that
// both sides held were the result.
class PrivateSecretService {
 public:
  enum class Keyring {
    None,    ///< no keyring yet: the first write must have one created
    Locked,  ///< a login keyring, locked: a write must have it unlocked
  };

  explicit PrivateSecretService(Keyring keyring) {
    using namespace std::chrono_literals;
    const auto data = root_ / "data";
    const auto run = root_ / "run";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    std::vector<std::string> environment{"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                         "XDG_DATA_HOME=" + data, "XDG_RUNTIME_DIR=" + run};

    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, environment);
    address_ = bus_->started() ? bus_->ReadLine(10s) : std::string();
    if (address_.empty()) {
      error_ = "dbus-daemon did not start";
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    environment[2] = "DBUS_SESSION_BUS_ADDRESS=" + address_;

    // Started here rather than by the bus on first use, so the test owns it and ends it.
    std::vector<std::string> arguments{"/usr/bin/gnome-keyring-daemon", "--foreground", "--components=secrets"};
    if (keyring == Keyring::Locked) arguments.emplace_back("--unlock");  // creates "login" with the password read
    daemon_ = std::make_unique<ChildProcess>(arguments, environment, ChildProcess::Input::Pipe);
    if (!daemon_->started()) {
      error_ = "gnome-keyring-daemon did not start";
      return;
    }
    if (keyring == Keyring::Locked) daemon_->WriteText("naru-test");
    daemon_->CloseInput();

    if (!Gdbus(environment, {"wait", "--session", "--timeout", "20", "org.freedesktop.secrets"})) {
      error_ = "the keyring daemon did not appear on the bus";
      return;
    }
    if (keyring == Keyring::Locked &&
        !Gdbus(environment, {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                             "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                             "[objectpath '/org/freedesktop/secrets/collection/login']"})) {
      error_ = "the login keyring could not be locked";
      return;
    }
    ok_ = true;
  }

  ~PrivateSecretService() {
    // Asked to end first, then (in ChildProcess's destructor) killed if still running.
    for (ChildProcess* process : {daemon_.get(), bus_.get()})
      if (process != nullptr && process->started()) process->Stop(SIGTERM);
  }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// Where the keyring daemon keeps its files.
  [[nodiscard]] std::filesystem::path keyringFolder() const {
    return std::filesystem::path(root_ / "data") / "keyrings";
  }

 private:
  static bool Gdbus(const std::vector<std::string>& environment, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/gdbus");
    ChildProcess gdbus(arguments, environment);
    return gdbus.started() && gdbus.Wait(std::chrono::seconds(30)) && gdbus.exitCode() == 0;
  }

  TempDir root_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace naru::test
