// The main window connected to the simulated sensor through a pseudo-terminal.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>

#include "app/PasswordDialogs.h"
#include "app/core/SettingsModel.h"
#include "link/Codes.h"
#include "link/Trace.h"
#include "pages/SensorOutputPage.h"
#include "settings/PasswordFile.h"
#include "tests/support/Files.h"
#include "tests/support/ProtocolGolden.h"
#include "tests/support/ShortTimeLimits.h"
#include "tests/support/SimulatedTime.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::AnswerPrompt;
using naru::test::ReadAll;
using naru::test::RetypeInto;
using naru::test::WaitFor;
using naru::test::WhenModalOpens;

/// Every byte that a save sends, compared between the window's records and the sensor's memory.
void ExpectSavedGroupsEqual(const RecordData& window, const RecordData& sensor) {
  for (const test::golden::FmtRow& row : test::golden::SavedGroups()) {
    const auto* a = reinterpret_cast<const std::uint8_t*>(&window.params) + row.offset;
    const auto* b = reinterpret_cast<const std::uint8_t*>(&sensor.params) + row.offset;
    EXPECT_EQ(std::memcmp(a, b, row.length), 0) << "fmt " << int{row.writeFmt};
  }
}

class WindowSensorTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartSensor();
  }
  bool SawSave() const { return messages_.Saw(QStringLiteral("Save profile to device is done!")); }
  int CountFrames(std::uint8_t fmt) const {
    int n = 0;
    for (const auto& frame : sim_->FrameLog()) n += frame.fmt == fmt ? 1 : 0;
    return n;
  }
  /// Replaces the field's text as the user does: select it all and type.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
};

TEST_F(WindowSensorTest, IdentityAndPortAfterInitData) {
  sim_->EditRecords([](RecordData& r) { r.params.fwVersion = {2, 0, 1}; });
  OpenConnected();
  EXPECT_EQ(LabelText(IDC_STATIC_FW_VERSION), QStringLiteral("FW version: 2.0.1"));
  EXPECT_EQ(LabelText(IDC_STATIC_HW_VERSION), QStringLiteral("HW version: HW-2.1"));
  EXPECT_EQ(LabelText(IDC_STATIC_BOOT_VERSION), QStringLiteral("Boot Version: BL-1.0"));
  EXPECT_TRUE(WaitFor([&] { return Edit(IDC_COM_PORT)->text() == QStringLiteral("COM1"); }));
  EXPECT_EQ(Combo(IDC_BAUD_RATE)->currentText(), QStringLiteral("19200"));
  // Fields stay disabled until the profile is loaded.
  EXPECT_FALSE(Edit(IDC_FILTER_TIME)->isEnabled());
}

// Scripts that run the installed window (under Wine) know it is up with a sensor from its trace:
// one line with the identity it shows and one with the texts of its first live reading.
TEST_F(WindowSensorTest, TraceTellsWhatTheWindowShowsOfAFoundSensor) {
  test::TraceCapture trace;
  const std::string reading = "Window shows a live reading: ";
  auto readingLines = [&] {
    std::vector<std::string> found;
    for (const std::string& line : trace.Lines())
      if (line.starts_with(reading)) found.push_back(line);
    return found;
  };
  OpenConnected();
  ASSERT_TRUE(WaitFor([&] { return !readingLines().empty(); }));
  EXPECT_EQ(trace.Count("Window shows the sensor: Serial ID: 1A2B3C4D, FW version: 1.2.3\r\n"), 1);
  const std::string line = readingLines().front();
  EXPECT_TRUE(std::regex_match(line, std::regex("Window shows a live reading: [0-9]+, [0-9]+\r\n"))) << line;
  // Later readings are not traced again: the trace of a long session stays small.
  const std::string refresh = "INIT Thread: Reading the working parameters ... \r\n";
  const int refreshes = trace.Count(refresh);
  ASSERT_TRUE(WaitFor([&] { return trace.Count(refresh) >= refreshes + 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(readingLines().size(), 1u);
}

TEST_F(WindowSensorTest, LoadFromSensorFillsTheForm) {
  sim_->EditRecords([](RecordData& r) {
    r.params.transmission.filterTime = 33;
    r.params.transmission.transmissionMode = 3;
    SetFieldText(r.params.prefix, "PRE");
    r.params.device.address = 9;
  });
  OpenConnected();
  LoadFromSensor();
  EXPECT_EQ(Edit(IDC_LEVEL_MIN)->text(), QStringLiteral("0.5"));
  EXPECT_EQ(Edit(IDC_LEVEL_MAX)->text(), QStringLiteral("5"));
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("33"));
  EXPECT_EQ(Edit(IDC_ACTUAL_LENGTH)->text(), QStringLiteral("700"));
  EXPECT_EQ(Edit(IDC_ADDRESS)->text(), QStringLiteral("9"));
  EXPECT_EQ(Edit(IDC_PREFIX)->text(), QStringLiteral("PRE"));
  EXPECT_EQ(Combo(IDC_TRANSMISSION_MODE)->currentText(), QStringLiteral("ASCII-EXT"));
  EXPECT_EQ(Combo(IDC_BAUD_RATE)->currentText(), QStringLiteral("19200"));
  // An RS232 sensor in ASCII-EXT: the serial fields are open, the analog ones closed.
  EXPECT_TRUE(Edit(IDC_PREFIX)->isEnabled());
  EXPECT_TRUE(Edit(IDC_ADDRESS)->isEnabled());
  EXPECT_FALSE(Edit(IDC_LEVEL_MIN)->isEnabled());
  const RecordData d = link_->records.Snapshot();
  EXPECT_EQ(FieldText(d.params.password), "00000000");
}

TEST_F(WindowSensorTest, AFactoryFreshSensorsProfileSavedToAFileLoadsBack) {
  OpenConnected();
  LoadFromSensor();
  const RecordData fromSensor = link_->records.Snapshot();
  files_.nextSave = QString::fromStdString(home_ / "fresh");
  window_->RunCommand(ID_SAVE_TO_FILE);
  ASSERT_EQ(messages_.shown.back().text, QStringLiteral("Save config is done"));
  files_.nextOpen = QString::fromStdString(home_ / "fresh.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Load config from file is done"));
  const RecordData loaded = link_->records.Snapshot();
  EXPECT_EQ(std::memcmp(&loaded.params, &fromSensor.params, sizeof loaded.params), 0);
}

TEST_F(WindowSensorTest, SaveReachesTheSensorAfterThePromptThenWithoutIt) {
  const char* kPassword = "Zq8#kv2P";
  sim_->EditRecords([&](RecordData& r) { SetFieldText(r.params.password, kPassword); });
  std::mutex traceMutex;
  std::string traced;
  trace::SetSink([&](std::string_view file, int line, std::string_view text) {
    std::lock_guard lock(traceMutex);
    traced.append(file).append(":").append(std::to_string(line)).append(" ").append(text);
  });
  OpenConnected();
  LoadFromSensor();

  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("42"));
  Combo(IDC_TRANSMISSION_MODE)->setCurrentIndex(1);
  Edit(IDC_MESSAGE_INTERVAL)->setText(QStringLiteral("5"));
  Edit(IDC_ACTUAL_LENGTH)->setText(QStringLiteral("1234"));
  Edit(IDC_ADDRESS)->setText(QStringLiteral("7"));
  Edit(IDC_PREFIX)->setText(QStringLiteral("AB"));
  Edit(IDC_POSTFIX)->setText(QStringLiteral("CD"));
  Combo(IDC_AUTOCALIB)->setCurrentIndex(1);

  bool prompted = false;
  auto prompt = AnswerPrompt(QString::fromUtf8(kPassword), &prompted);
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  EXPECT_TRUE(prompted);
  EXPECT_TRUE(window_->authenticated());
  ASSERT_TRUE(WaitFor([&] { return SawSave(); }, std::chrono::seconds(60)));
  {
    const RecordData sensor = sim_->Records();
    EXPECT_EQ(sensor.params.transmission.filterTime, 42);
    EXPECT_EQ(sensor.params.output.actualLength, 12340);
    EXPECT_EQ(sensor.params.device.address, 7);
    EXPECT_EQ(sensor.params.device.autocalib, 1);
    EXPECT_EQ(FieldText(sensor.params.prefix), "AB");
    ExpectSavedGroupsEqual(link_->records.Snapshot(), sensor);
  }

  // Remembered now: the next save asks nothing.
  EXPECT_EQ(secrets_.writes, 1);
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("43"));
  bool promptedAgain = false;
  auto watcher = WhenModalOpens([&](QWidget* modal) {
    promptedAgain = true;
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
  messages_.shown.clear();
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return SawSave(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(promptedAgain);
  EXPECT_EQ(sim_->Records().params.transmission.filterTime, 43);
  ExpectSavedGroupsEqual(link_->records.Snapshot(), sim_->Records());

  // The password is nowhere on disk in the clear, nor in the trace.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadAll(entry.path().string()).find(kPassword), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(ParseReference(ReadAll(PasswordFilePath(home_.path()))).empty());
  window_.reset();
  link_.reset();
  trace::SetSink({});
  EXPECT_NE(traced.find("Protocol_FmtHelper"), std::string::npos);  // the trace was on
  EXPECT_EQ(traced.find(kPassword), std::string::npos);

  // The next run finds the remembered password through the file's reference.
  OpenWindow();
  EXPECT_EQ(std::string(window_->rememberedPassword().data(), 8), kPassword);
}

TEST_F(WindowSensorTest, WrongPasswordStopsTheSave) {
  OpenConnected();
  LoadFromSensor();
  sim_->ClearLog();
  auto prompt = AnswerPrompt(QStringLiteral("0000000"));  // one character short
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(messages_.Saw(QStringLiteral("Invalid password!")));
  const auto& box = messages_.shown.back();
  EXPECT_EQ(box.caption, QStringLiteral("Error"));
  EXPECT_EQ(box.icon, gui::MsgIcon::None);
  EXPECT_EQ(box.buttons, gui::MsgButtons::CancelTryContinue);
  EXPECT_FALSE(window_->authenticated());
  EXPECT_EQ(secrets_.writes, 0);
  // No write was sent (the periodic reads go on).
  for (const auto& frame : sim_->FrameLog()) EXPECT_NE(frame.fmt, FMT_AUTHORIZE);
}

TEST_F(WindowSensorTest, NoPromptBeforeTheSensorPasswordIsKnown) {
  // Before any load, and again after a firmware update restarted the connection, the window holds
  // no password of the sensor's: the save says what to do instead of refusing the right password.
  const QString kLoadFirst = QStringLiteral(
      "Load the settings from the sensor first (Sensor > Load Config > From Sensor): the password you type is "
      "checked against the one read from the sensor.");
  // The refreshes that the test waits for run on simulated time.
  customizeServices_ = [](app::MainWindowServices& services) { naru::test::UseSimulatedTime(*services.link); };
  OpenConnected();
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "before any load");
    if (restarted) {
      LoadFromSensor();
      window_->RestartConnection();
    }
    sim_->ClearLog();
    messages_.shown.clear();
    bool prompted = false;
    auto watcher = WhenModalOpens([&](QWidget* modal) {
      prompted = true;
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
    });
    window_->RunCommand(ID_SAVE_TO_SENSOR);
    ASSERT_EQ(messages_.shown.size(), 1U);
    EXPECT_EQ(messages_.shown[0].text, kLoadFirst);
    EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Warning);
    EXPECT_FALSE(prompted);
    EXPECT_FALSE(window_->authenticated());
    // Nothing is written: once two refreshes have gone by, no authorisation was sent.
    ASSERT_TRUE(WaitFor([&] { return CountFrames(FMT_GET_WORKING_PARAMETERS) >= 2; }));
    EXPECT_EQ(CountFrames(FMT_AUTHORIZE), 0);
  }
}

TEST_F(WindowSensorTest, EditsAskBeforeALoadAndASaveOrLoadMakesThemSaved) {
  const QString kLoadQuestion = QStringLiteral(
      "There are changes that have not been written to the sensor or a file. Loading from the sensor replaces "
      "them. Load anyway?");
  sim_->EditRecords([](RecordData& r) { r.params.transmission.filterTime = 33; });
  OpenConnected();
  LoadFromSensor();
  EXPECT_FALSE(window_->HasUnsavedEdits());
  Type(Edit(IDC_FILTER_TIME), QStringLiteral("42"));
  ASSERT_TRUE(window_->HasUnsavedEdits());

  // No: nothing is read from the sensor and the typed value stays.
  sim_->ClearLog();
  messages_.answers = {gui::MsgAnswer::No};
  window_->RunCommand(ID_LOAD_FROM_SENSOR);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().text, kLoadQuestion);
  EXPECT_EQ(messages_.shown.back().buttons, gui::MsgButtons::YesNoDefaultNo);
  ASSERT_TRUE(WaitFor([&] { return CountFrames(FMT_GET_WORKING_PARAMETERS) >= 2; }));
  for (const auto& frame : sim_->FrameLog()) EXPECT_EQ(frame.fmt, FMT_GET_WORKING_PARAMETERS);
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("42"));

  // Yes: the sensor's values replace the edits, and the window is clean.
  messages_.answers = {gui::MsgAnswer::Yes};
  LoadFromSensor();
  EXPECT_EQ(messages_.Count(kLoadQuestion), 2);
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("33"));
  EXPECT_FALSE(window_->HasUnsavedEdits());

  // A save that reaches the sensor makes the edits saved: closing asks nothing.
  Type(Edit(IDC_FILTER_TIME), QStringLiteral("44"));
  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return SawSave(); }, std::chrono::seconds(60)));
  EXPECT_EQ(sim_->Records().params.transmission.filterTime, 44);
  EXPECT_FALSE(window_->HasUnsavedEdits());
  messages_.shown.clear();
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WindowSensorTest, ChangePasswordSendsTheNewPassword) {
  OpenConnected();
  LoadFromSensor();
  auto change = [&](const QString& current, const QString& next) {
    auto watcher = WhenModalOpens([current, next](QWidget* modal) {
      auto* dialog = dynamic_cast<CChangePasswordDlg*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->currentEdit()->setText(current);
      dialog->newEdit()->setText(next);
      dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    window_->RunCommand(ID_CHANGE_PASSWORD);
  };
  change(QStringLiteral("0000"), QStringLiteral("abc"));
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Password is misstmatch"));
  change(QStringLiteral("00000000"), QStringLiteral("123456789"));
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("ERROR: Password is longer than 8 characteres"));
  EXPECT_EQ(link_->RunningOperations() >= 0, true);

  change(QStringLiteral("00000000"), QStringLiteral("ABCDEFGH"));
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Your password has been changed"));
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Save new password to device is done!")); }));
  EXPECT_EQ(std::string(sim_->Records().params.password, 8), "ABCDEFGH");

  // The window still sends the old password until the profile is read again: the sensor refuses.
  change(QStringLiteral("00000000"), QStringLiteral("xyz"));
  ASSERT_TRUE(WaitFor([&] { return messages_.SawFirstLine(QStringLiteral("Save new password to device is failure!")); },
                      std::chrono::seconds(60)));
  LoadFromSensor();
  change(QStringLiteral("ABCDEFGH"), QStringLiteral("xyz"));
  ASSERT_TRUE(WaitFor([&] { return messages_.Count(QStringLiteral("Save new password to device is done!")) == 2; }));
  EXPECT_EQ(std::string(sim_->Records().params.password, 8), std::string("xyz\0\0\0\0\0", 8));
}

/// What the sensor says when a typed text has a character that it cannot hold.
QString CannotHold(const char* character) {
  return QStringLiteral("The character \"") + QString::fromUtf8(character) +
         QStringLiteral(
             "\" cannot be stored in the sensor. Use letters, digits and symbols of ISO 8859-1 "
             "(Western European) only.");
}

/// No operation was started (it would be counted at once), and no write of any kind reached the
/// sensor (each one begins with the password).
void ExpectNothingSent(const SensorLink& link, const sim::SimSensor& sensor) {
  EXPECT_EQ(link.RunningOperations(), 0);
  for (const auto& frame : sensor.FrameLog()) EXPECT_NE(frame.fmt, FMT_AUTHORIZE);
}

TEST_F(WindowSensorTest, NewPasswordTheSensorCannotHoldIsRefusedUntilCorrected) {
  OpenConnected();
  LoadFromSensor();
  ASSERT_TRUE(WaitFor([&] { return link_->RunningOperations() == 0; }));
  const RecordData before = sim_->Records();
  sim_->ClearLog();
  const std::size_t shownBefore = messages_.shown.size();
  bool refusedAndStillOpen = false;
  auto watcher = WhenModalOpens([&](QWidget* modal) {
    auto* dialog = dynamic_cast<CChangePasswordDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    RetypeInto(dialog->newEdit(), QStringLiteral("mật"));
    RetypeInto(dialog->currentEdit(), QStringLiteral("00000000"));
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    ASSERT_EQ(messages_.shown.size(), shownBefore + 1);
    EXPECT_EQ(messages_.shown.back().text, CannotHold("ậ"));
    EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Inform"));
    EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
    refusedAndStillOpen = dialog->isVisible();
    EXPECT_EQ(dialog->focusWidget(), dialog->newEdit());
    EXPECT_EQ(dialog->newEdit()->selectedText(), QStringLiteral("mật"));
    ExpectNothingSent(*link_, *sim_);

    // Corrected to letters of the code page, the same dialog sends exactly what was typed.
    RetypeInto(dialog->newEdit(), QStringLiteral("mét"));
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  window_->RunCommand(ID_CHANGE_PASSWORD);
  EXPECT_TRUE(refusedAndStillOpen);
  EXPECT_EQ(std::string(before.params.password, 8), "00000000");
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Save new password to device is done!")); }));
  EXPECT_EQ(messages_.Count(QStringLiteral("Your password has been changed")), 1);
  EXPECT_EQ(std::string(sim_->Records().params.password, 8), std::string("m\xE9t\0\0\0\0\0", 8));
}

TEST_F(WindowSensorTest, PrefixTheSensorCannotHoldIsRefusedBeforeAnythingIsSent) {
  sim_->EditRecords([](RecordData& r) {
    r.params.transmission.transmissionMode = 3;  // ASCII-EXT: prefix and postfix are open
    SetFieldText(r.params.prefix, "PRE");
  });
  OpenConnected();
  LoadFromSensor();
  ASSERT_TRUE(Edit(IDC_PREFIX)->isEnabled());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  RetypeInto(Edit(IDC_PREFIX), QStringLiteral("mật"));
  EXPECT_EQ(Edit(IDC_PREFIX)->text(), QStringLiteral("mật"));
  Edit(IDC_FILTER_TIME)->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(WaitFor([&] { return link_->RunningOperations() == 0; }));
  const RecordData before = sim_->Records();
  sim_->ClearLog();

  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().text, CannotHold("ậ"));
  EXPECT_EQ(window_->focusWidget(), Edit(IDC_PREFIX));
  EXPECT_EQ(Edit(IDC_PREFIX)->selectedText(), QStringLiteral("mật"));
  EXPECT_EQ(FieldText(link_->records.Snapshot().params.prefix), "PRE");
  ExpectNothingSent(*link_, *sim_);
  const RecordData after = sim_->Records();
  EXPECT_EQ(std::memcmp(&before.params, &after.params, sizeof before.params), 0);
}

TEST_F(WindowSensorTest, OutputPageFollowsTheLiveReadings) {
  OpenConnected();
  const auto page = window_->outputPage();
  ASSERT_TRUE(WaitFor([&] { return page->display().typeLabel == "RS232"; }));
  sim_->EditRecords([](RecordData& r) {
    r.working.temperature = 51;
    r.working.errorCode = 130;
  });
  ASSERT_TRUE(WaitFor([&] { return page->display().temperature == "51"; }, std::chrono::seconds(15)));
  EXPECT_EQ(page->display().errorCode, "130");
  EXPECT_EQ(qobject_cast<QLabel*>(page->Control(pages::IDC_STATIC_ERROR_MESSAGE))->text(),
            QStringLiteral("ERROR: OSC is out of range,possible short circuit in measuring probe tubes"));
  EXPECT_EQ(page->Control(pages::IDC_STATIC_ERROR_MESSAGE)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  const std::string level = page->display().level;
  EXPECT_EQ(level, std::to_string(sim_->Records().working.level));
  EXPECT_EQ(qobject_cast<QLineEdit*>(page->Control(pages::IDC_LEVEL_OUTPUT))->text().toStdString(), level);

  // And again on a later refresh.
  sim_->EditRecords([](RecordData& r) {
    r.working.temperature = 52;
    r.working.errorCode = 0;
  });
  ASSERT_TRUE(WaitFor([&] { return page->display().temperature == "52"; }, std::chrono::seconds(15)));
  EXPECT_EQ(qobject_cast<QLabel*>(page->Control(pages::IDC_STATIC_ERROR_MESSAGE))->text(), QString());
  EXPECT_EQ(qobject_cast<QLineEdit*>(page->Control(pages::IDC_ERROR_CODE))->text(), QStringLiteral("None"));
}

TEST_F(WindowSensorTest, SilentSensorGivesTheFailureMessages) {
  // Every attempt waits out its time limit: the short ones of the tests.
  customizeServices_ = [](app::MainWindowServices& services) {
    services.link->sensor.SetTimeLimits(naru::test::kShortTimeLimits);
  };
  OpenConnected();
  sim::Fault silence;
  silence.kind = sim::FaultKind::Silence;
  silence.count = 1000;
  sim_->InjectFault(silence);
  window_->RunCommand(ID_LOAD_FROM_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return messages_.SawFirstLine(QStringLiteral("Load profile from device is failure!")); },
                      std::chrono::seconds(90)));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Error);
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("60"));  // the form is untouched
  window_->RunCommand(ID_SET_EMPTY);
  ASSERT_TRUE(WaitFor([&] { return messages_.SawFirstLine(QStringLiteral("Set empty is failure!")); },
                      std::chrono::seconds(90)));
}

// No sensor: the Output page says that the program is searching, not zeros that look like
// readings. A sensor that stops answering is shown as lost with its port; one that answers later
// with another serial number is named before anything can be written to it.
TEST_F(WindowSensorTest, ALostSensorIsShownAsLostAndAnotherOneIsNamed) {
  // The refreshes that find the sensor lost, and the scans after it, run on simulated time.
  customizeServices_ = [](app::MainWindowServices& services) { naru::test::UseSimulatedTime(*services.link); };
  OpenWindow();
  const auto page = window_->outputPage();
  auto line = [&] { return qobject_cast<QLabel*>(page->Control(pages::IDC_STATIC_ERROR_MESSAGE))->text(); };
  auto level = [&] { return qobject_cast<QLineEdit*>(page->Control(pages::IDC_LEVEL_OUTPUT)); };
  EXPECT_EQ(line(), QStringLiteral("No sensor yet: searching the serial ports..."));
  EXPECT_EQ(level()->text(), QString());
  EXPECT_FALSE(level()->isEnabled());

  StartSensor();
  // Readings and the identity: a sensor cut before its identity is complete could not be told
  // apart from the one that answers later.
  ASSERT_TRUE(WaitFor(
      [&] {
        return level()->isEnabled() && !level()->text().isEmpty() &&
               LabelText(1055) == QStringLiteral("Serial ID: 1A2B3C4D");
      },
      std::chrono::seconds(15)));
  EXPECT_EQ(line(), QString());
  const QString lastLevel = level()->text();

  sim_->Stop();
  ASSERT_TRUE(WaitFor([&] { return !level()->isEnabled(); }, std::chrono::seconds(30)));
  EXPECT_EQ(line(), QStringLiteral("No sensor: no answer on COM1, check the cable and power. "
                                   "Searching the serial ports..."));
  EXPECT_EQ(level()->text(), lastLevel) << "the last reading stays, greyed";

  sim::SimSensor other{sim::SimOptions{ports_.path(), 2, 9600}};
  other.EditRecords([](RecordData& d) { d.params.device.serialId = 0x22222222; });
  ASSERT_TRUE(other.Start());
  const QString warning = QStringLiteral(
      "Another sensor answers now: serial ID 22222222 on COM2.\r\nThe settings in the form belong to the sensor "
      "that was connected before. Load this sensor's settings (Load Config > From Sensor) before writing to it.");
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(warning); }, std::chrono::seconds(30)));
  EXPECT_FALSE(window_->authenticated());
  ASSERT_TRUE(WaitFor([&] { return level()->isEnabled(); }, std::chrono::seconds(15)));
  EXPECT_EQ(LabelText(IDC_STATIC_DEVICE_ID), QStringLiteral("Serial ID: 22222222"));
  window_.reset();  // before the sensor it talks to
}

}  // namespace
}  // namespace naru::app
