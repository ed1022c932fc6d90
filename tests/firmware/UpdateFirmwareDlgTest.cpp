// The firmware update dialog offscreen, on the main window's link to a simulated sensor: a whole
// run with its log and reconnection, an invalid file, a failure while writing, closing the dialog
// or the window during a run, the run held back for a dialog opened meanwhile, and the recovery
// of a sensor left in its bootloader.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/JobLogging.h"
#include "firmware/UpdateFirmwareDlg.h"
#include "firmware/core/LineCodec.h"
#include "joblog/JobDatabase.h"
#include "joblog/JobLog.h"
#include "link/Codes.h"
#include "link/Sensor.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/WindowFixture.h"

namespace naru {
namespace {

using naru::test::ControlAs;
using naru::test::WaitFor;
using sim::BootFaultKind;
using sim::BootStage;
using test::HexLine;
using test::TestCheckLine;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kStamp = "08:15:00 - ";
std::string Stamped(const std::string& text) { return kStamp + text; }

constexpr int kDataRecords = 199;  // with the address record, 200 lines in the writing pass

class UpdateFirmwareDlgTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    customizeServices_ = [this](app::MainWindowServices& services) {
      services.firmwareUpdateRunning = [this] { return updater_ && updater_->Running(); };
      services.stopFirmwareUpdate = [this] { updater_->RequestStop(); };
    };
    StartSensor();
    OpenConnected();
    updater_ = std::make_unique<CFirmwareUpdater>(*link_, info_);
  }
  void TearDown() override {
    dialogs_.clear();
    if (updater_) updater_->WaitUntilIdle();
    updater_.reset();
    WindowFixture::TearDown();
  }

  /// A new dialog on the window's link; the run's settings come from `settings_`.
  CUpdateFirmwareDlg& OpenDialog() {
    UpdateFirmwareServices services;
    services.updater = updater_.get();
    services.info = &info_;
    services.messages = &messages_;
    services.files = &files_;
    services.settings = [this](std::string* error) -> std::optional<FirmwareSettings> {
      if (!settings_) *error = "no pass phrase is set";
      return settings_;
    };
    services.restartConnection = [this] {
      ++restarts_;
      sim_->ClearLog();
      window_->RestartConnection();
      zeroedAtRestart_ = link_->records.Snapshot().params.device.serialId == 0;
    };
    services.clock = [] { return std::string(kStamp); };
    dialogs_.push_back(std::make_unique<CUpdateFirmwareDlg>(services, window_.get()));
    dialogs_.back()->show();
    return *dialogs_.back();
  }

  /// 202 lines: the address record, 199 records of 16 bytes from 0x08002800 (the info block
  /// {3, 2, 1, RS485} at 0x08002C00), the end record and the check line.
  std::string WriteFirmware(const std::string& checkLine = TestCheckLine()) {
    image_ = test::MakeImage(kDataRecords * 16, {3, 2, 1, 3}, 7);
    std::vector<std::string> lines = {test::ExtendedAddressLine(0x08000000)};
    for (int k = 0; k < kDataRecords; ++k) {
      const auto from = image_.begin() + 16 * k;
      lines.push_back(HexLine(0, static_cast<std::uint16_t>(0x2800 + 16 * k), Bytes(from, from + 16)));
    }
    lines.push_back(":00000001FF");
    lines.push_back(checkLine);
    test::WriteFirmwareFile(file_, lines);
    return file_;
  }

  static QPushButton* Program(CUpdateFirmwareDlg& d) { return ControlAs<QPushButton>(d, IDC_FW_PROGRAM); }
  static QProgressBar* Progress(CUpdateFirmwareDlg& d) { return ControlAs<QProgressBar>(d, IDC_FW_PROGRESS); }
  static QLineEdit* Path(CUpdateFirmwareDlg& d) { return ControlAs<QLineEdit>(d, IDC_FW_PATH); }
  static QString LogView(CUpdateFirmwareDlg& d) {
    return qobject_cast<QPlainTextEdit*>(d.Control(IDC_FW_LOG))->toPlainText();
  }

  /// Chooses `path` with the "..." button.
  void Browse(CUpdateFirmwareDlg& d, const std::string& path) {
    files_.nextOpen = QString::fromStdString(path);
    qobject_cast<QPushButton*>(d.Control(IDC_FW_BROWSE))->click();
  }
  bool SawBox(const char* text) const { return messages_.Saw(QString::fromUtf8(text)); }
  bool SensorUntouched() const {
    for (const auto& frame : sim_->FrameLog())
      if (frame.fmt == FMT_ENTER_BOOTLOADER) return false;
    return sim_->Bootloader().Log().empty() && !sim_->InBootloader();
  }

  test::TempDir files;
  std::string file_ = files.File("sensor.hex");
  Bytes image_;
  FirmwareImageInfoStore info_;
  std::optional<FirmwareSettings> settings_ = FirmwareSettings{test::kTestPassPhrase, TestCheckLine()};
  std::unique_ptr<CFirmwareUpdater> updater_;
  std::vector<std::unique_ptr<CUpdateFirmwareDlg>> dialogs_;
  int restarts_ = 0;
  bool zeroedAtRestart_ = false;
};

TEST_F(UpdateFirmwareDlgTest, StartsEmptyWithThePagesEraseChosen) {
  CUpdateFirmwareDlg& d = OpenDialog();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Update Firmware"));
  EXPECT_TRUE(LogView(d).isEmpty());
  EXPECT_TRUE(qobject_cast<QRadioButton*>(d.Control(IDC_FW_ERASE_PAGES))->isChecked());
  auto* global = qobject_cast<QRadioButton*>(d.Control(IDC_FW_ERASE_GLOBAL));
  EXPECT_FALSE(global->isEnabled());
  global->click();  // a disabled button cannot be checked
  EXPECT_FALSE(global->isChecked());
  EXPECT_TRUE(Program(d)->isEnabled());
  EXPECT_TRUE(Program(d)->isDefault());
}

TEST_F(UpdateFirmwareDlgTest, SuccessfulRunLogsDotsAndReconnects) {
  CUpdateFirmwareDlg& d = OpenDialog();
  Browse(d, WriteFirmware());
  EXPECT_EQ(Path(d)->text().toStdString(), file_);
  Program(d)->click();
  EXPECT_FALSE(Program(d)->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return SawBox("Upgrade firmware is sucessfully"); }, std::chrono::seconds(60)))
      << d.logText();
  EXPECT_TRUE(Program(d)->isEnabled());

  const std::string hundred(100, '.');
  const std::string expected = Stamped("Firmware path: " + file_ + "\r\n") + Stamped("Firmware size: 202 lines \r\n") +
                               Stamped("Validating firmware ... \r\n") +
                               Stamped("Firmware is valid - version: 3.2.1, Sensor Type: RS485\r\n") +
                               Stamped("Reseting the device ... DONE \r\n") + Stamped("Programming... \r\n") + hundred +
                               "\r\n" + hundred + "\r\n\r\n" + Stamped(" Upgrade firmware sucessfully! \r\n");
  EXPECT_EQ(d.logText(), expected);
  QString shown = QString::fromStdString(expected);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(LogView(d).toStdString(), shown.toStdString());
  EXPECT_EQ(Progress(d)->maximum(), 202);
  EXPECT_EQ(Progress(d)->value(), 200);
  const naru::test::ShownMessage& box = messages_.shown.back();
  EXPECT_EQ(box.caption, QStringLiteral("UpgradeFW Info"));
  EXPECT_EQ(box.icon, gui::MsgIcon::Information);
  EXPECT_EQ(sim_->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image_.size()), image_);

  // The main window cleared its parameter record and its new INIT thread found the sensor again.
  EXPECT_EQ(restarts_, 1);
  EXPECT_TRUE(zeroedAtRestart_);
  EXPECT_TRUE(WaitFor([&] {
    for (const auto& frame : sim_->FrameLog())
      if (frame.fmt == FMT_GET_SERIAL_ID && frame.answered) return true;
    return false;
  }));
  EXPECT_TRUE(WaitFor([&] { return LabelText(app::IDC_STATIC_DEVICE_ID) == QStringLiteral("Serial ID: 1A2B3C4D"); }));
  EXPECT_EQ(link_->sensor.portName(), "COM1");
}

TEST_F(UpdateFirmwareDlgTest, InvalidFileShowsTwoBoxesAndLeavesTheSensorAlone) {
  CUpdateFirmwareDlg& d = OpenDialog();
  Browse(d, WriteFirmware(FormCheckLine("another product")));
  const std::size_t before = messages_.shown.size();
  Program(d)->click();
  ASSERT_TRUE(WaitFor([&] { return Program(d)->isEnabled(); }));
  ASSERT_EQ(messages_.shown.size(), before + 2);
  EXPECT_EQ(messages_.shown[before].text, QStringLiteral("Invalid firmware file"));
  EXPECT_EQ(messages_.shown[before + 1].text, QStringLiteral("Upgrade firmware failed"));
  for (std::size_t i = before; i < before + 2; ++i) {
    EXPECT_EQ(messages_.shown[i].caption, QStringLiteral("Upgrade firmware detail"));
    EXPECT_EQ(messages_.shown[i].icon, gui::MsgIcon::Error);
  }
  EXPECT_EQ(d.logText(), Stamped("Firmware path: " + file_ + "\r\n") + Stamped("Invalid firmware \r\n") +
                             Stamped("Failed to upgrade firmware! \r\n"));
  EXPECT_TRUE(SensorUntouched());
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateFirmwareDlgTest, FailureWhileWritingEndsTheRowOfDots) {
  CUpdateFirmwareDlg& d = OpenDialog();
  Browse(d, WriteFirmware());
  // Handled on this thread while the worker waits: the record after the 148th line is refused.
  QObject::connect(Progress(d), &QProgressBar::valueChanged, [this](int value) {
    if (value == 148) sim_->Bootloader().InjectFault({BootStage::Write, BootFaultKind::Nack, -1, WRITE_ATTEMPTS});
  });
  Program(d)->click();
  ASSERT_TRUE(WaitFor([&] { return SawBox("Upgrade firmware failed"); }, std::chrono::seconds(120))) << d.logText();
  const std::string tail =
      Stamped("Programming... \r\n") + std::string(100, '.') + "\r\n" + std::string(48, '.') +
      Stamped("Failed to upgrade firmware! \r\n") +
      Stamped(
          "The sensor is left in its bootloader. To recover it, tick \"The sensor does not answer? Recover a "
          "sensor in its bootloader\", choose its port (or All ports) and press Program \r\n");
  ASSERT_GE(d.logText().size(), tail.size());
  EXPECT_EQ(d.logText().substr(d.logText().size() - tail.size()), tail);
  EXPECT_EQ(Progress(d)->value(), 148);
  EXPECT_FALSE(SawBox("Invalid firmware file"));
  EXPECT_TRUE(Program(d)->isEnabled());
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateFirmwareDlgTest, ChooserCancelledAndBadPaths) {
  CUpdateFirmwareDlg& d = OpenDialog();
  Path(d)->setText(QStringLiteral("/typed/path.hex"));
  files_.nextOpen.reset();
  qobject_cast<QPushButton*>(d.Control(IDC_FW_BROWSE))->click();
  EXPECT_TRUE(SawBox("Pls select the firmware file"));
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Info"));
  EXPECT_EQ(Path(d)->text(), QStringLiteral("/typed/path.hex"));
  EXPECT_TRUE(d.logText().empty());

  // A typed path to a missing file, an empty path, a folder, a FIFO that nobody writes to and a
  // device: each fails at once with the usual message.
  const std::string fifo = files.File("pipe.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const QString paths[] = {QStringLiteral("/typed/path.hex"), QString(), QString::fromStdString(files.path()),
                           QString::fromStdString(fifo), QStringLiteral("/dev/zero")};
  std::string expectedLog;
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    const int failures = messages_.Count(QStringLiteral("Upgrade firmware failed"));
    Path(d)->setText(path);
    Program(d)->click();
    ASSERT_TRUE(WaitFor([&] { return messages_.Count(QStringLiteral("Upgrade firmware failed")) == failures + 1; }));
    expectedLog += Stamped("Failed to upgrade firmware! \r\n");
  }
  EXPECT_EQ(d.logText(), expectedLog);
  EXPECT_TRUE(SensorUntouched());
}

TEST_F(UpdateFirmwareDlgTest, NoPassPhraseStartsNothing) {
  settings_.reset();
  CUpdateFirmwareDlg& d = OpenDialog();
  Browse(d, WriteFirmware());
  Program(d)->click();
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("The firmware update is not set up: no pass phrase is set"));
  EXPECT_FALSE(updater_->Running());
  EXPECT_TRUE(Program(d)->isEnabled());
  EXPECT_TRUE(SensorUntouched());
}

constexpr const char* kStoppedInBootloaderBox =
    "The firmware update was stopped. The sensor is left in its bootloader and does not run its application until "
    "it is programmed again.\n\nTo recover it, open Update Firmware, tick \"The sensor does not answer? Recover a "
    "sensor in its bootloader\", choose its port (or All ports) and the firmware file, and press Program.";

/// True when nothing holds COM1 any more: a port of our own opens it.
bool PortFree() {
  CSerialPort other;
  return other.Open("COM1") == 1;
}

TEST_F(UpdateFirmwareDlgTest, ClosingDuringARunAsksAndAConfirmedCloseStopsIt) {
  CUpdateFirmwareDlg& first = OpenDialog();
  Browse(first, WriteFirmware());
  CUpdateFirmwareDlg* second = nullptr;
  bool secondHeldBack = false;
  messages_.answers = {gui::MsgAnswer::No, gui::MsgAnswer::Yes};
  // Handled on this thread while the worker waits for the notification.
  QObject::connect(Progress(first), &QProgressBar::valueChanged, [&](int value) {
    if (value == 10) {
      first.reject();  // Escape or the close box: answered No
      second = &OpenDialog();
      secondHeldBack = !Program(*second)->isEnabled();
    }
    if (value == 30) first.reject();  // answered Yes
  });
  Program(first)->click();
  ASSERT_TRUE(WaitFor([&] { return !first.isVisible(); }, std::chrono::seconds(60))) << first.logText();

  // Both closes asked first; the first answer kept the run and the dialog.
  ASSERT_GE(messages_.shown.size(), 2u);
  for (const std::size_t i : {0u, 1u}) {
    EXPECT_EQ(messages_.shown[i].caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages_.shown[i].buttons, gui::MsgButtons::YesNoDefaultNo);
  }
  EXPECT_EQ(messages_.shown[1].text.toStdString(),
            "A firmware update is running. Stop it and close this window?\n\nThe update stops after the command in "
            "progress. The sensor has already switched to its bootloader: it stays there, without its application, "
            "until it is recovered.");
  EXPECT_TRUE(secondHeldBack) << "a second dialog waits for the run";
  // The run stopped at the next boundary: no success, the user told about the bootloader.
  EXPECT_TRUE(SawBox(kStoppedInBootloaderBox));
  EXPECT_FALSE(SawBox("Upgrade firmware is sucessfully"));
  EXPECT_NE(first.logText().find(Stamped("Stopping the update ... \r\n")), std::string::npos) << first.logText();
  EXPECT_NE(first.logText().find(Stamped("Update stopped by the user \r\n")), std::string::npos);
  EXPECT_LT(Progress(first)->value(), 200);
  EXPECT_NE(sim_->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image_.size()), image_);
  EXPECT_TRUE(sim_->InBootloader());
  EXPECT_EQ(sim_->Bootloader().GoCount(), 0);
  EXPECT_EQ(restarts_, 0);
  // The worker has ended and given the port back; the other dialog offers "Program" again.
  ASSERT_TRUE(WaitFor([&] { return !updater_->Running(); }));
  EXPECT_TRUE(PortFree());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(WaitFor([&] { return Program(*second)->isEnabled(); }));
}

TEST_F(UpdateFirmwareDlgTest, RecoveryProgramsASensorLeftInItsBootloader) {
  // An update that got no further than the switch: the sensor waits in its bootloader.
  ASSERT_EQ(link_->sensor.InitFwMode(link_->bootloaderEntered), 1);
  ASSERT_TRUE(WaitFor([&] { return sim_->InBootloader(); }));
  CUpdateFirmwareDlg& d = OpenDialog();
  auto* recover = qobject_cast<QCheckBox*>(d.Control(IDC_FW_RECOVER));
  auto* port = qobject_cast<QComboBox*>(d.Control(IDC_FW_RECOVER_PORT));
  ASSERT_NE(recover, nullptr);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(recover->text(), QStringLiteral("The sensor does not answer? Recover a sensor in its bootloader"));
  EXPECT_FALSE(port->isEnabled());
  recover->click();
  EXPECT_TRUE(port->isEnabled());
  EXPECT_EQ(port->currentText(), QStringLiteral("All ports"));
  port->setCurrentText(QStringLiteral("COM1"));
  Browse(d, WriteFirmware());
  Program(d)->click();
  ASSERT_TRUE(WaitFor([&] { return SawBox("Upgrade firmware is sucessfully"); }, std::chrono::seconds(60)))
      << d.logText();
  EXPECT_NE(d.logText().find(Stamped("Found a sensor in its bootloader on COM1 \r\n")), std::string::npos)
      << d.logText();
  EXPECT_EQ(d.logText().find("Reseting the device"), std::string::npos);
  EXPECT_EQ(sim_->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image_.size()), image_);
  // The sensor runs its application again and the window finds it.
  EXPECT_EQ(restarts_, 1);
  EXPECT_TRUE(WaitFor([&] { return LabelText(app::IDC_STATIC_DEVICE_ID) == QStringLiteral("Serial ID: 1A2B3C4D"); }));
}

/// The items of a combo box, in order.
QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

/// The jobs in `log`, oldest first, once it has written them.
std::vector<joblog::Job> LoggedJobs(joblog::JobLog& log) {
  EXPECT_TRUE(log.Flush());
  std::string error;
  std::vector<joblog::Job> jobs;
  auto db = joblog::JobDatabase::OpenReadOnly(log.path(), error);
  EXPECT_TRUE(db && db->Query({}, jobs, error)) << error;
  return jobs;
}

// The cable is pulled in the middle of the writing pass (the simulated sensor goes away with its
// pseudo-terminal). The user is told in a box that the sensor stopped answering and how to recover
// it; the job log has a lost sensor with its serial number. The recovery, once the sensor is back
// in its bootloader, is logged with the same serial number.
TEST_F(UpdateFirmwareDlgTest, ACutDuringTheUpdateIsALostSensorAndTheBoxSaysHowToRecover) {
  joblog::JobLog jobLog(home_.File("jobs.sqlite"));
  app::LogFirmwareRuns(*updater_, jobLog);
  CUpdateFirmwareDlg& d = OpenDialog();
  Browse(d, WriteFirmware());
  // Handled on this thread while the worker waits for the notification; the update only.
  const QMetaObject::Connection cut = QObject::connect(Progress(d), &QProgressBar::valueChanged, [this](int value) {
    if (value == 20) sim_->Stop();
  });
  const std::size_t before = messages_.shown.size();
  Program(d)->click();
  ASSERT_TRUE(WaitFor([&] { return Program(d)->isEnabled(); }, std::chrono::seconds(60))) << d.logText();

  ASSERT_EQ(messages_.shown.size(), before + 2);
  EXPECT_EQ(messages_.shown[before].text, QStringLiteral("Upgrade firmware failed"));
  EXPECT_EQ(messages_.shown[before].icon, gui::MsgIcon::Error);
  const test::ShownMessage& recovery = messages_.shown[before + 1];
  EXPECT_EQ(recovery.caption, QStringLiteral("Upgrade firmware detail"));
  EXPECT_EQ(recovery.icon, gui::MsgIcon::Warning);
  EXPECT_EQ(recovery.text.toStdString(),
            "The sensor stopped answering during the update: check its cable and its power supply.\n\nThe sensor is "
            "left in its bootloader and does not run its application until it is programmed again.\n\nTo recover "
            "it, tick \"The sensor does not answer? Recover a sensor in its bootloader\", choose its port (or All "
            "ports) and press Program.");
  const std::string tail = std::string(20, '.') + "\r\n" + Stamped("The sensor stopped answering \r\n") +
                           Stamped("Failed to upgrade firmware! \r\n");
  EXPECT_NE(d.logText().find(tail), std::string::npos) << d.logText();
  EXPECT_EQ(Progress(d)->value(), 20);

  std::vector<joblog::Job> jobs = LoggedJobs(jobLog);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].operation, "firmware update");
  EXPECT_EQ(jobs[0].result, "lost sensor");
  EXPECT_EQ(jobs[0].serial, "1A2B3C4D");
  EXPECT_EQ(jobs[0].port, "COM1");
  EXPECT_EQ(jobs[0].error,
            "the sensor stopped answering during the update (was its cable pulled or its power cut?); the sensor is "
            "left in its bootloader");

  // The cable is back; the sensor, whose application is half written, waits in its bootloader.
  QObject::disconnect(cut);
  ASSERT_TRUE(sim_->Start());
  ASSERT_EQ(link_->sensor.ScanPorts(), 1);
  ASSERT_EQ(link_->sensor.InitFwMode(link_->bootloaderEntered), 1);
  ASSERT_TRUE(WaitFor([&] { return sim_->InBootloader(); }));
  qobject_cast<QCheckBox*>(d.Control(IDC_FW_RECOVER))->click();
  qobject_cast<QComboBox*>(d.Control(IDC_FW_RECOVER_PORT))->setCurrentText(QStringLiteral("COM1"));
  Program(d)->click();
  ASSERT_TRUE(WaitFor([&] { return SawBox("Upgrade firmware is sucessfully"); }, std::chrono::seconds(60)))
      << d.logText();
  // The success box comes before the run's end, which logs it: the entry is looked at once the
  // run has ended (and the log, which the run's thread writes to, outlives it).
  ASSERT_TRUE(WaitFor([&] { return !updater_->Running(); }, std::chrono::seconds(60)));
  EXPECT_EQ(sim_->Bootloader().ReadFlash(APPLICATION_START_ADDRESS, image_.size()), image_);
  jobs = LoggedJobs(jobLog);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].operation, "firmware recovery");
  EXPECT_EQ(jobs[1].result, "ok");
  EXPECT_EQ(jobs[1].port, "COM1");
  EXPECT_EQ(jobs[1].serial, "1A2B3C4D");
}

// The recovery offers "All ports" and the ports that are there, read again each time the box is
// ticked: an adapter plugged in meanwhile appears, one pulled out goes (and its choice with it).
TEST_F(UpdateFirmwareDlgTest, TheRecoveryOffersThePortsThatExist) {
  CUpdateFirmwareDlg& d = OpenDialog();
  auto* recover = qobject_cast<QCheckBox*>(d.Control(IDC_FW_RECOVER));
  auto* port = qobject_cast<QComboBox*>(d.Control(IDC_FW_RECOVER_PORT));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(Items(*port), (QStringList{QStringLiteral("All ports"), QStringLiteral("COM1")}));

  sim::SimSensor second(sim::SimOptions{ports_.path(), 4, 19200});
  ASSERT_TRUE(second.Start());
  recover->click();
  EXPECT_EQ(Items(*port), (QStringList{QStringLiteral("All ports"), QStringLiteral("COM1"), QStringLiteral("COM4")}));
  port->setCurrentText(QStringLiteral("COM4"));
  recover->click();  // untick
  second.Stop();
  recover->click();
  EXPECT_EQ(Items(*port), (QStringList{QStringLiteral("All ports"), QStringLiteral("COM1")}));
  EXPECT_EQ(port->currentText(), QStringLiteral("All ports"));
}

TEST_F(UpdateFirmwareDlgTest, ClosingTheWindowDuringARunAsksAndStopsIt) {
  CUpdateFirmwareDlg& d = OpenDialog();
  Browse(d, WriteFirmware());
  messages_.answers = {gui::MsgAnswer::No, gui::MsgAnswer::Yes};
  bool closedOnNo = true;
  QObject::connect(Progress(d), &QProgressBar::valueChanged, [&](int value) {
    if (value == 10) {
      window_->reject();  // answered No
      closedOnNo = !window_->isVisible();
    }
    if (value == 20) window_->reject();  // answered Yes
  });
  Program(d)->click();
  ASSERT_TRUE(WaitFor([&] { return !window_->isVisible(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(closedOnNo);
  ASSERT_GE(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1].text.toStdString(),
            "A firmware update is running. Stop it and close the program?\n\nThe update stops after the command in "
            "progress. A sensor that has already switched to its bootloader stays there: after the next start, "
            "recover it with Update Firmware, \"The sensor does not answer? Recover a sensor in its bootloader\".");
  // The worker ends at its next boundary with its own result and gives the port back.
  ASSERT_TRUE(WaitFor([&] { return !updater_->Running(); }));
  EXPECT_LT(updater_->LastRunStats().recordsWritten, std::size_t{kDataRecords});
  EXPECT_EQ(sim_->Bootloader().GoCount(), 0);
  EXPECT_TRUE(PortFree());
}

}  // namespace
}  // namespace naru
