// How long the window's event loop stalls while "Save Config" > "To Sensor" runs its 20 steps
// against a slow simulated sensor. A 1 ms timer ticks on the window's thread; the longest gap
// between two ticks is the longest time the window could not handle an event.
//
// The sensor answers every step of the save late (a delay fault on each write fmt; the read
// timeouts of the link are too short for a sensor that is slow on every answer, and the live
// readings keep running beside the save).
//
//   naru-bench-gui-stall [answer delay ms, default 150] [runs, default 3] [every]
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/KevoSensorMain.h"
#include "app/core/SettingsModel.h"
#include "link/SensorLink.h"
#include "link/Trace.h"
#include "settings/PasswordFile.h"
#include "sim/SimSensor.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowServices.h"

namespace {

using Clock = std::chrono::steady_clock;
using naru::gui::MsgAnswer;

class CountingMessages final : public naru::gui::IMessageBoxes {
 public:
  naru::gui::MsgAnswer Show(QWidget*, const QString&, const QString& text, naru::gui::MsgIcon,
                            naru::gui::MsgButtons) override {
    last = text;
    ++count;
    return naru::gui::MsgAnswer::Ok;
  }
  QString last;
  int count = 0;
};

using naru::test::MemorySecretStore;
using naru::test::ScriptedFileDialogs;
using naru::test::TempDir;
using naru::test::WaitFor;

}  // namespace

int main(int argc, char** argv) {
  const int delayMs = argc > 1 ? std::atoi(argv[1]) : 150;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  naru::trace::InitFromEnvironment();

  const TempDir portsDir("naru-stall-ports");
  const TempDir homeDir("naru-stall-home");
  const std::string& ports = portsDir.path();
  const std::string& home = homeDir.path();
  setenv("NARU_PORT_DIR", ports.c_str(), 1);

  naru::sim::SimOptions options;
  options.portDir = ports;
  options.paceAtLineSpeed = true;
  // "every": the sensor is slow on every answer (reads then time out: the load fails).
  if (argc > 3 && std::string(argv[3]) == "every") options.answerDelay = std::chrono::milliseconds(delayMs);
  auto sensor = std::make_unique<naru::sim::SimSensor>(options);
  std::string error;
  if (!sensor->Start(&error)) {
    std::fprintf(stderr, "simulated sensor: %s\n", error.c_str());
    return 1;
  }

  // The sensor's password is remembered already, so the save asks nothing.
  MemorySecretStore store;
  naru::app::CreatePasswordFolder(home);
  naru::app::PasswordBytes password{};
  const auto records = sensor->Records();
  std::copy(std::begin(records.params.password), std::end(records.params.password), password.begin());
  naru::app::RememberedPassword(home, store).Store(password, [](const auto&) {});  // answers at once

  auto link = std::make_unique<naru::SensorLink>();
  CountingMessages messages;
  ScriptedFileDialogs files;  // nothing scripted: every file dialog is cancelled
  auto window =
      std::make_unique<naru::app::CKevoSensorMain>(naru::test::WindowServices(*link, messages, files, store, home));
  window->show();

  int status = 0;
  if (!WaitFor(
          [&] {
            return messages.count > 0 ||
                   !window->Control(naru::app::IDC_COM_PORT)->property("text").toString().isEmpty();
          },
          std::chrono::seconds(60))) {
    std::fprintf(stderr, "the sensor was not found\n");
    status = 1;
  }
  messages.count = 0;
  window->RunCommand(naru::app::ID_LOAD_FROM_SENSOR);
  if (status == 0 && !WaitFor([&] { return messages.count > 0; }, std::chrono::seconds(120))) status = 1;
  std::printf("load: %s\n", messages.last.toStdString().c_str());
  // Without the sensor's password the save would stop at the password prompt.
  if (!messages.last.endsWith(QStringLiteral(" is done!"))) status = 1;

  std::printf("answer delay %d ms, paced at 19200 bit/s, %d saves of 20 steps\n", delayMs, runs);
  double worstMs = 0;
  for (int run = 0; run < runs && status == 0; ++run) {
    Clock::time_point lastTick = Clock::now();
    Clock::duration longest{};
    long ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const auto now = Clock::now();
      longest = std::max(longest, now - lastTick);
      lastTick = now;
      ++ticks;
    });
    timer.start(1);
    // Each of the 20 steps answers late.
    std::map<int, int> steps;
    const naru::OperationDesc& save = naru::OperationTable[naru::OP_SAVE_PROFILE];
    for (std::uint8_t i = 0; i < save.count; ++i) ++steps[save.fmts[i]];
    for (const auto& [fmt, count] : steps) {
      naru::sim::Fault slow;
      slow.kind = naru::sim::FaultKind::Delay;
      slow.fmt = fmt;
      slow.count = count;
      slow.delay = std::chrono::milliseconds(delayMs);
      sensor->InjectFault(slow);
    }
    messages.count = 0;
    const auto start = Clock::now();
    lastTick = start;
    window->RunCommand(naru::app::ID_SAVE_TO_SENSOR);
    const auto commandReturned = Clock::now();
    if (!WaitFor([&] { return messages.count > 0; }, std::chrono::seconds(300))) status = 1;
    const auto end = Clock::now();
    timer.stop();
    const double longestMs = std::chrono::duration<double, std::milli>(longest).count();
    worstMs = std::max(worstMs, longestMs);
    std::printf("run %d: %s in %.0f ms; command returned after %.2f ms; %ld ticks; longest event-loop stall %.2f ms\n",
                run + 1, messages.last.toStdString().c_str(),
                std::chrono::duration<double, std::milli>(end - start).count(),
                std::chrono::duration<double, std::milli>(commandReturned - start).count(), ticks, longestMs);
  }
  std::printf("longest stall over all runs: %.2f ms\n", worstMs);
  std::fflush(stdout);

  window.reset();
  link.reset();
  sensor.reset();
  return status;
}
