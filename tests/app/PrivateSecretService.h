#pragma once
// A D-Bus session bus of the test's own with the desktop's keyring daemon on it, in a fresh data
// folder and without any display, so that whatever the keyring would have to ask the user (create
// a keyring, unlock one) fails: the store refuses, as when the technician cancels the prompt.
// The session bus is chosen once per process, so each test that uses one runs in a process of
// its own (ctest does that); construct it before anything talks to the session bus.
#include <stdlib.h>
#include <sys/stat.h>

#include <QProcess>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace naru::test {

class PrivateSecretService {
 public:
  enum class Keyring {
    None,    ///< no keyring yet: the first write must have one created
    Locked,  ///< a login keyring, locked: a write must have it unlocked
  };

  explicit PrivateSecretService(Keyring keyring) {
    const auto data = root_ / "data";
    const auto run = root_ / "run";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) environment.remove(name);
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(run));

    bus_.setProcessEnvironment(environment);
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForReadyRead(10000)) {
      error_ = "dbus-daemon did not start";
      return;
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);

    // Started here rather than by the bus on first use, so the test owns it and ends it.
    daemon_.setProcessEnvironment(environment);
    QStringList arguments{"--foreground", "--components=secrets"};
    if (keyring == Keyring::Locked) arguments << "--unlock";  // creates "login" with the password read
    daemon_.start("gnome-keyring-daemon", arguments);
    if (!daemon_.waitForStarted(10000)) {
      error_ = "gnome-keyring-daemon did not start";
      return;
    }
    if (keyring == Keyring::Locked) {
      daemon_.write("naru-test");
      daemon_.waitForBytesWritten(10000);  // no event loop runs here to send it
    }
    daemon_.closeWriteChannel();

    // gdbus rather than QtDBus in this process: every child is started before any thread is.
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
    for (QProcess* process : {&daemon_, &bus_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(5000);
    }
  }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// Where the keyring daemon keeps its files.
  [[nodiscard]] std::filesystem::path keyringFolder() const {
    return std::filesystem::path(root_ / "data") / "keyrings";
  }

 private:
  static bool Gdbus(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess gdbus;
    gdbus.setProcessEnvironment(environment);
    gdbus.start("gdbus", arguments);
    return gdbus.waitForFinished(30000) && gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
  }

  TempDir root_;
  QProcess bus_;
  QProcess daemon_;
  QString address_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace naru::test
