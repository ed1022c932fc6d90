// How long "Save Config" > "To Sensor" keeps the window's event loop when the password must be
// remembered in a keyring that refuses or takes its time: the first save on an account without a
// keyring, where the desktop asks for a password for the new keyring. bench/keyring_save.sh runs
// it in a private D-Bus session whose keyring daemon was not unlocked.
//
// The password prompt of the window is answered at once; the figure that matters is the time from
// its OK to the command's return (the keyring's share), then when the save's own message and the
// window's notice about the keyring appear.
//
//   naru-bench-keyring-save [seconds to watch after the command, default 30]
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KevoSensorMain.h"
#include "app/PasswordDialogs.h"
#include "app/platform/KeychainSecretStore.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowServices.h"

namespace {

using Clock = std::chrono::steady_clock;
using naru::gui::MsgAnswer;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class TimedMessages final : public naru::gui::IMessageBoxes {
 public:
  explicit TimedMessages(const Clock::time_point& origin) : origin_(origin) {}
  naru::gui::MsgAnswer Show(QWidget*, const QString& caption, const QString& text, naru::gui::MsgIcon,
                            naru::gui::MsgButtons) override {
    std::printf("  +%8.1f ms  message box \"%s\": %s\n", Ms(Clock::now() - origin_), caption.toStdString().c_str(),
                text.toStdString().c_str());
    std::fflush(stdout);
    texts.push_back(text);
    return naru::gui::MsgAnswer::Ok;
  }
  std::vector<QString> texts;

 private:
  const Clock::time_point& origin_;
};

using naru::test::ScriptedFileDialogs;
using naru::test::TempDir;
using naru::test::WaitFor;

bool Contains(const std::vector<QString>& texts, const QString& part) {
  for (const auto& t : texts)
    if (t.contains(part)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int watchSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the window; the keyring's own prompt uses DISPLAY
  QApplication application(argc, argv);

  const TempDir portsDir("naru-keyring-ports");
  const TempDir homeDir("naru-keyring-home");
  const std::string& ports = portsDir.path();
  const std::string& home = homeDir.path();
  setenv("NARU_PORT_DIR", ports.c_str(), 1);

  naru::sim::SimOptions options;
  options.portDir = ports;
  auto sensor = std::make_unique<naru::sim::SimSensor>(options);
  std::string error;
  if (!sensor->Start(&error)) {
    std::fprintf(stderr, "simulated sensor: %s\n", error.c_str());
    return 1;
  }

  Clock::time_point origin = Clock::now();
  auto link = std::make_unique<naru::SensorLink>();
  TimedMessages messages(origin);
  ScriptedFileDialogs files;  // nothing scripted: every file dialog is cancelled
  naru::app::KeychainSecretStore store("naru-bench-keyring");
  auto window =
      std::make_unique<naru::app::CKevoSensorMain>(naru::test::WindowServices(*link, messages, files, store, home));
  window->show();

  int status = 0;
  if (!WaitFor([&] { return !window->Control(naru::app::IDC_COM_PORT)->property("text").toString().isEmpty(); },
               std::chrono::seconds(60))) {
    std::fprintf(stderr, "the sensor was not found\n");
    return 1;
  }
  window->RunCommand(naru::app::ID_LOAD_FROM_SENSOR);
  if (!WaitFor([&] { return Contains(messages.texts, QStringLiteral("Load profile from device")); },
               std::chrono::seconds(60))) {
    std::fprintf(stderr, "the profile was not loaded\n");
    return 1;
  }
  const auto records = sensor->Records();
  const QString password = QString::fromLatin1(records.params.password, 8).section(QChar(0), 0, 0);

  // Answer the window's password prompt with the sensor's password as soon as it opens.
  Clock::time_point answered{};
  QTimer answer;
  answer.setInterval(1);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<naru::app::CPasswordRequestDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    answer.stop();
    dialog->passwordEdit()->setText(password);
    answered = Clock::now();
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  answer.start();

  messages.texts.clear();
  origin = Clock::now();
  std::printf("save with a keyring that must first be created (DISPLAY=%s):\n",
              std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
  window->RunCommand(naru::app::ID_SAVE_TO_SENSOR);
  const auto returned = Clock::now();
  if (answered == Clock::time_point{}) {
    std::fprintf(stderr, "the password prompt was not shown\n");
    status = 1;
  } else {
    std::printf("  +%8.1f ms  command returned to the event loop, %.1f ms after the prompt's OK\n",
                Ms(returned - origin), Ms(returned - answered));
  }
  std::fflush(stdout);
  WaitFor([] { return false; }, std::chrono::seconds(watchSeconds));
  std::printf("  +%8.1f ms  end of watch\n", Ms(Clock::now() - origin));

  window.reset();
  link.reset();
  sensor.reset();
  return status;
}
