// Takes the screenshots of docs/screenshots: the Calibration Table page with a curve, the History
// page and the firmware update dialog after a run, each on a window connected to a simulated
// sensor. Run it on a display, for example: xvfb-run -a naru_page_screenshots docs/screenshots
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/KevoSensorMain.h"
#include "firmware/UpdateFirmwareDlg.h"
#include "gui/DialogUnits.h"
#include "link/Crc8.h"
#include "link/SensorLink.h"
#include "pages/CalibrationTablePage.h"
#include "pages/HistoryPage.h"
#include "sim/SimSensor.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowServices.h"

namespace {

using namespace naru;

// Pending events are processed first so the grab shows the latest state. The function prints one
// line per file and returns false on failure, so main can still take the remaining shots and exit
// with 1.
bool Save(QWidget* widget, const std::filesystem::path& path) {
  QApplication::processEvents();
  const bool ok = widget->grab().save(QString::fromStdString(path.string()));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

// The crc field starts at 0 and is then set to the Crc8 of the entry's first 11 bytes.
HistoryEntry Entry(std::uint16_t number, std::uint8_t code, std::uint32_t value, std::uint32_t time) {
  HistoryEntry entry{time, value, number, code, 0};
  entry.crc = Crc8(reinterpret_cast<const std::uint8_t*>(&entry), 11);
  return entry;
}

}  // namespace

// Returns 2 for a wrong argument count and 1 if the simulated sensor fails to start or a required
// wait times out. Otherwise it returns 0 only if every screenshot was saved.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  QApplication application(argc, argv);
  // The font is set application-wide before any window is built, so every screenshot uses it.
  QApplication::setFont(gui::DialogFont());

  test::TempDir ports, home;
  // The simulated sensor and the application find each other through this shared port folder. It
  // is set before either one is created.
  setenv("NARU_PORT_DIR", ports.path().c_str(), 1);
  sim::SimOptions options;
  options.portDir = ports.path();
  sim::SimSensor sensor(options);
  std::string error;
  if (!sensor.Start(&error)) {
    std::fprintf(stderr, "simulated sensor: %s\n", error.c_str());
    return 1;
  }
  // Seven calibration points with rising data, and three history entries in slots 97 to 99, are
  // written into the simulated sensor before the window connects.
  sensor.EditRecords([](RecordData& r) {
    const CalibPoint points[] = {{0, 180}, {40, 820}, {95, 1610}, {160, 2380}, {230, 3050}, {300, 3620}, {360, 3990}};
    r.params.calib = CalibTable{};
    r.params.calib.pointCount = static_cast<std::uint8_t>(std::size(points));
    for (std::size_t k = 0; k < std::size(points); ++k) r.params.calib.points[k] = points[k];
    r.history[97] = Entry(3, 12, 1500, 1607077230);
    r.history[98] = Entry(4, 7, 60, 1612345678);
    r.history[99] = Entry(5, 21, 4095, 1620000000);
  });

  SensorLink link;
  test::ScriptedMessageBoxes messages;
  test::ScriptedFileDialogs files;
  test::MemorySecretStore secrets;
  app::CKevoSensorMain window(test::WindowServices(link, messages, files, secrets, home.path()));
  window.show();
  // The link counts as connected once its records carry a nonzero serial id.
  auto connected = [&] { return link.records.Snapshot().params.device.serialId != 0; };
  if (!test::WaitFor(connected)) return 1;
  // The profile is loaded from the sensor, then the test waits for the message that reports it
  // done.
  window.RunCommand(app::ID_LOAD_FROM_SENSOR);
  if (!test::WaitFor([&] { return messages.Saw(QStringLiteral("Load profile from device is done!")); })) return 1;
  // The History block is read by no operation; the screenshot shows entries, so it is copied in.
  const RecordData sensorRecords = sensor.Records();
  link.records.Edit(
      [&](RecordData& d) { std::copy(std::begin(sensorRecords.history), std::end(sensorRecords.history), d.history); });

  bool ok = true;
  window.sheet()->setCurrentWidget(window.calibrationPage());
  // Seven rows, matching the seven calibration points written above.
  test::WaitFor([&] { return window.calibrationPage()->model().rowCount() == 7; });
  // The refreshes every two seconds fill the stability ring.
  auto* indicator = qobject_cast<QLabel*>(window.calibrationPage()->Control(pages::IDC_STABILITY));
  // Waits up to 30 s for the indicator to read Stable. On timeout the screenshot is still taken.
  test::WaitFor([&] { return indicator->text() == QStringLiteral("Stable"); }, std::chrono::seconds(30));
  // The &= keeps going after a failed save but still makes the exit code 1.
  ok &= Save(&window, out / "calibration-table-page.png");
  window.sheet()->setCurrentWidget(window.historyPage());
  ok &= Save(&window, out / "history-page.png");

  // A firmware update of a small image through the dialog.
  test::TempDir scratch;
  const std::string file = scratch.File("sensor-2.1.9.hex");
  test::WriteImageFirmwareFile(file, 0xE00 / 16, {2, 1, 9, 3}, 5);

  FirmwareImageInfoStore info;
  CFirmwareUpdater updater(link, info);
  UpdateFirmwareServices fw;
  fw.updater = &updater;
  fw.info = &info;
  fw.messages = &messages;
  fw.files = &files;
  // The settings callback always yields the test pass phrase and check line.
  fw.settings = [](std::string*) {
    return std::optional<FirmwareSettings>(FirmwareSettings{test::kTestPassPhrase, test::TestCheckLine()});
  };
  // The dialog can restart the main window's connection through this callback.
  fw.restartConnection = [&window] { window.RestartConnection(); };
  CUpdateFirmwareDlg dialog(fw, &window);
  dialog.show();
  // The scripted file dialog answers the Browse click with this file.
  files.nextOpen = QString::fromStdString(file);
  dialog.OnBnClickedBrowse();
  dialog.OnBnClickedProgram();
  // Programming may take up to 120 s; without the success message no screenshot is taken and main
  // returns 1.
  if (!test::WaitFor([&] { return messages.Saw(QStringLiteral("Upgrade firmware is sucessfully")); },
                     std::chrono::seconds(120)))
    return 1;
  ok &= Save(&dialog, out / "firmware-update-dialog.png");
  dialog.close();
  // Waiting until the updater is idle means it has finished before it, and then the link, are
  // destroyed at the end of main.
  updater.WaitUntilIdle();
  return ok ? 0 : 1;
}
