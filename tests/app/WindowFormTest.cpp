// The main window without a sensor: start-up state, validation with message and focus, enabling,
// notifications handled from the records, languages, commands with confirmations, files.
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "app/DigitsOnlyEdit.h"
#include "app/PasswordDialogs.h"
#include "app/core/PasswordFile.h"
#include "link/Codes.h"
#include "pages/CalibrationTablePage.h"
#include "pages/HistoryPage.h"
#include "pages/SensorOutputPage.h"
#include "tests/support/Files.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::ReadAll;
using naru::test::RetypeInto;
using naru::test::WaitFor;
using naru::test::WriteAll;

class WindowFormTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    OpenWindow();  // no sensor in the port folder: InitThread keeps scanning
  }
  void EnableAllEdits() {
    for (int id : {1057, 1001, 1003, 1027, 1005, 1007, 1008, 1010}) Edit(id)->setEnabled(true);
  }
  void SetSensorType(std::uint8_t type) {
    link_->records.Edit([type](RecordData& d) { d.sensorType = type; });
  }
};

TEST_F(WindowFormTest, StartsWithInitialValuesDisabledFieldsAndThePlaceholder) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("NARU sensor 2.1.8 configurator build 201204"));
  const struct {
    int id;
    const char* text;
  } edits[] = {{1057, "0"}, {1001, "0"}, {1003, "60"}, {1027, ""}, {1005, ""}, {1007, "1"}, {1008, "1500"}, {1010, "0"}};
  for (const auto& e : edits) {
    EXPECT_EQ(Edit(e.id)->text(), QString::fromUtf8(e.text)) << e.id;
    EXPECT_FALSE(Edit(e.id)->isEnabled()) << e.id;
  }
  EXPECT_EQ(Combo(1058)->currentText(), QStringLiteral("Analog"));
  EXPECT_EQ(Combo(1026)->currentText(), QStringLiteral("OFF"));
  EXPECT_EQ(Combo(1117)->currentText(), QStringLiteral("Disable"));
  EXPECT_EQ(Combo(1086)->currentText(), QStringLiteral("2400"));
  EXPECT_TRUE(Combo(1086)->isEnabled());
  EXPECT_TRUE(qobject_cast<QRadioButton*>(window_->Control(1017))->isChecked());
  EXPECT_TRUE(window_->Control(1017)->isEnabled());
  EXPECT_EQ(LabelText(1054), QStringLiteral("Firmware version:"));
  EXPECT_EQ(LabelText(1055), QStringLiteral("Device ID:"));
  EXPECT_EQ(window_->sheet()->count(), 3);
  EXPECT_EQ(window_->sheet()->tabText(0), QStringLiteral("Output"));
  EXPECT_EQ(window_->sheet()->tabText(1), QStringLiteral("Calibration Table"));
  EXPECT_EQ(window_->sheet()->tabText(2), QStringLiteral("History"));
  const RecordData d = link_->records.Snapshot();
  EXPECT_EQ(d.params.password[0], kPasswordPlaceholder);
  EXPECT_EQ(std::string(d.params.password + 1, 7), std::string(7, '\0'));
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() + "/.kevo"));
  EXPECT_FALSE(window_->authenticated());
  // The first refresh of the Output page ran on zero records.
  EXPECT_EQ(window_->outputPage()->display().typeLabel, "N/A");
  EXPECT_EQ(window_->outputPage()->display().errorCode, "None");
}

struct GuiValidationCase {
  int id;
  const char* text;
  const char* message;
};

TEST_F(WindowFormTest, ValidationShowsTheMessageFocusesTheFieldAndSelectsItsText) {
  EnableAllEdits();
  const GuiValidationCase cases[] = {
      {1057, "abc", "Enter a number."},
      {1057, "nan", "Enter a number."},  // would be stored as 0 mV if taken for a number
      {1057, "0x10", "Enter a number."},
      {1001, "inf", "Enter a number."},
      {1001, "", "Enter a number."},
      {1003, "x", "Enter an integer."},
      {1027, "", nullptr},  // placeholder row: prefix limit is typed-in, see below
      {1027, "mật", "The character \"ậ\" cannot be stored in the sensor. Use letters, digits and symbols of "
                    "ISO 8859-1 (Western European) only."},
      {1007, "0", "Enter an integer between 1 and 255."},
      {1008, "99", "Enter an integer between 100 and 6000."},
      {1008, "6001", "Enter an integer between 100 and 6000."},
      {1010, "256", "Enter an integer between 0 and 255."},
      {1003, "0", "Enter an integer between 1 and 255."},
  };
  const RecordData before = link_->records.Snapshot();
  for (const auto& c : cases) {
    if (c.message == nullptr) continue;
    SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
    QLineEdit* edit = Edit(c.id);
    const QString good = edit->text();
    edit->setText(QString::fromUtf8(c.text));
    messages_.shown.clear();
    EXPECT_FALSE(window_->FormToParams());
    ASSERT_EQ(messages_.shown.size(), 1U);
    EXPECT_EQ(messages_.shown[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(messages_.shown[0].caption, QString::fromUtf8(kApplicationTitle));
    EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Warning);
    EXPECT_EQ(window_->focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), edit->text());
    edit->setText(good);
  }
  const RecordData after = link_->records.Snapshot();
  EXPECT_EQ(std::memcmp(&before.params, &after.params, sizeof before.params), 0);

  // The prefix box takes at most 30 characters as typed; longer text set into it is cut.
  Edit(1027)->setText(QString(40, QLatin1Char('p')));
  EXPECT_EQ(Edit(1027)->text().size(), 30);
}

TEST_F(WindowFormTest, ValidFormIsStoredAndRedisplayed) {
  Edit(1057)->setText(QStringLiteral(" 2.50 "));
  Edit(1001)->setText(QStringLiteral("70"));
  Edit(1008)->setText(QStringLiteral("1234"));
  Edit(1010)->setText(QStringLiteral("255"));
  ASSERT_TRUE(window_->FormToParams());
  const RecordData d = link_->records.Snapshot();
  EXPECT_EQ(d.params.output.voltMinMv, 2500);
  EXPECT_EQ(d.params.output.voltMaxMv, 4464);  // 70000 keeps its low 16 bits
  EXPECT_EQ(d.params.output.actualLength, 12340);
  EXPECT_EQ(d.params.device.address, 255);
  EXPECT_EQ(d.params.device.sensorBaudRate, 2400U);
  EXPECT_EQ(Edit(1057)->text(), QStringLiteral("2.5"));
  EXPECT_TRUE(messages_.shown.empty());

  Combo(1058)->setCurrentIndex(1);  // Freq
  ASSERT_TRUE(window_->FormToParams());
  EXPECT_EQ(link_->records.Snapshot().params.output.freqMin, 2);
  EXPECT_EQ(link_->records.Snapshot().params.output.voltMinMv, 2500);
}

struct EnableRow {
  std::uint8_t type;
  int mode;
  std::vector<int> enabled;
};

TEST_F(WindowFormTest, EnablingFollowsTheSensorTypeAndTheMode) {
  const std::vector<int> all = {1057, 1001, 1058, 1026, 1117, 1027, 1005, 1007, 1003, 1008, 1010};
  const EnableRow rows[] = {
      {0, 0, {}},
      {1, 0, {1057, 1001, 1058, 1117, 1003, 1008}},
      {2, 0, {1026, 1117, 1003, 1008, 1010}},
      {2, 3, {1026, 1117, 1027, 1005, 1007, 1003, 1008, 1010}},
      {3, 1, {1026, 1117, 1007, 1003, 1008, 1010}},
      {3, 3, {1026, 1117, 1027, 1005, 1007, 1003, 1008, 1010}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type) + " mode " + std::to_string(row.mode));
    Combo(1026)->setCurrentIndex(row.mode);
    window_->EnableControlsForSensorType(row.type);
    for (int id : all) {
      const bool expected = std::find(row.enabled.begin(), row.enabled.end(), id) != row.enabled.end();
      EXPECT_EQ(window_->Control(id)->isEnabled(), expected) << id;
    }
    for (int id : {1017, 1018, 1019, 1020}) EXPECT_TRUE(window_->Control(id)->isEnabled());
  }
  // A type above 3 changes nothing.
  window_->EnableControlsForSensorType(7);
  EXPECT_TRUE(window_->Control(1027)->isEnabled());

  // The mode rule, when the user picks a mode.
  Combo(1026)->setCurrentIndex(0);
  emit Combo(1026)->activated(0);
  EXPECT_FALSE(window_->Control(1007)->isEnabled());
  EXPECT_FALSE(window_->Control(1027)->isEnabled());
  Combo(1026)->setCurrentIndex(3);
  emit Combo(1026)->activated(3);
  EXPECT_TRUE(window_->Control(1007)->isEnabled());
  EXPECT_TRUE(window_->Control(1005)->isEnabled());
}

TEST_F(WindowFormTest, FirmwareOneZeroLocksTheBaudListForTheRun) {
  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {1, 1, 0}; });
  window_->EnableControlsForSensorType(2);
  EXPECT_TRUE(window_->Control(1086)->isEnabled());
  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {1, 0, 7}; });
  window_->EnableControlsForSensorType(9);  // whatever the type
  EXPECT_FALSE(window_->Control(1086)->isEnabled());
  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {2, 0, 0}; });
  window_->EnableControlsForSensorType(2);
  EXPECT_FALSE(window_->Control(1086)->isEnabled());
}

TEST_F(WindowFormTest, IdentityFromTheRecords) {
  window_->OnSensorOperation(OP_INIT_DATA, PHASE_STARTED);
  EXPECT_EQ(LabelText(1055), QStringLiteral("Serial ID: 00000000"));
  EXPECT_EQ(LabelText(1054), QStringLiteral("FW version: 0.0.0"));
  EXPECT_EQ(LabelText(1070), QStringLiteral("HW version: "));
  EXPECT_EQ(LabelText(1056), QStringLiteral("Boot Version: "));

  link_->records.Edit([](RecordData& d) {
    d.params.device.serialId = 0xBEEF01;
    d.params.fwVersion = {1, 4, 2};
    SetFieldText(d.hwVersion, "HWHWHWHWHWHW");  // 12 bytes without terminator
  });
  window_->OnSensorOperation(OP_INIT_DATA, PHASE_DONE);
  EXPECT_EQ(LabelText(1055), QStringLiteral("Serial ID: 00BEEF01"));
  EXPECT_EQ(LabelText(1054), QStringLiteral("FW version: 1.4.2"));
  EXPECT_EQ(LabelText(1070), QStringLiteral("HW version: N/A"));
  EXPECT_EQ(LabelText(1056), QStringLiteral("Boot Version:N/A"));

  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {2, 0, 0}; });
  window_->OnSensorOperation(OP_INIT_DATA, PHASE_FAILED);
  EXPECT_EQ(LabelText(1070), QStringLiteral("HW version: HWHWHWHWHWHW"));
  // No port open: the baud selection stays.
  EXPECT_EQ(Combo(1086)->currentIndex(), 0);
}

TEST_F(WindowFormTest, OperationPhasesShowTheirMessagesOnly) {
  link_->records.Edit([](RecordData& d) {
    d.params.transmission.filterTime = 99;
    d.sensorType = SENSOR_TYPE_RS485;
  });
  window_->OnSensorOperation(OP_LOAD_PROFILE, PHASE_FAILED);
  EXPECT_EQ(Edit(1003)->text(), QStringLiteral("60"));  // the form is not touched
  ASSERT_EQ(messages_.shown.size(), 1U);
  EXPECT_EQ(messages_.shown[0].text, QStringLiteral("Load profile from device is failure!"));
  EXPECT_EQ(messages_.shown[0].caption, QStringLiteral("Inform"));
  EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Error);

  window_->OnSensorOperation(OP_LOAD_PROFILE, PHASE_STARTED);
  EXPECT_EQ(messages_.shown.size(), 1U);

  window_->OnSensorOperation(OP_SET_FULL, PHASE_DONE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Set full is done!"));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Information);
  EXPECT_TRUE(Edit(1010)->isEnabled());  // enabled for the sensor type

  window_->OnSensorOperation(OP_SAVE_PROFILE_KEEP_BAUD, PHASE_DONE);
  window_->OnSensorOperation(OP_LOAD_WORKING_PARAMETERS, PHASE_FAILED);
  window_->OnSensorOperation(200, PHASE_DONE);
  EXPECT_EQ(messages_.shown.size(), 2U);
}

TEST_F(WindowFormTest, LiveRefreshReachesOnlyTheActivePage) {
  link_->records.Edit([](RecordData& d) { d.working.level = 2047; });
  window_->sheet()->setCurrentWidget(window_->historyPage());
  window_->OnSensorOperation(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE);
  EXPECT_EQ(window_->outputPage()->display().level, "0");
  window_->sheet()->setCurrentWidget(window_->outputPage());  // bringing it to the front refreshes
  EXPECT_EQ(window_->outputPage()->display().level, "2047");
  link_->records.Edit([](RecordData& d) { d.working.level = 100; });
  window_->OnSensorOperation(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE);
  EXPECT_EQ(window_->outputPage()->display().level, "100");
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(pages::kPercentLabelId))->text(), QStringLiteral("2%"));
}

TEST_F(WindowFormTest, LanguagesSwitchTheListedLabelsOnly) {
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(1071))->text(), QStringLiteral("Level output (0-4095)"));
  window_->RunCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(1071))->text(), QStringLiteral("Data output"));

  Combo(1058)->setCurrentIndex(1);
  emit Combo(1058)->activated(1);
  EXPECT_EQ(LabelText(1059), QStringLiteral("Level min (0 ... 1500Hz)"));
  window_->RunCommand(ID_LANGUAGE_VIETNAMESE);
  EXPECT_EQ(LabelText(1059), QStringLiteral("Mức thấp (0 ... 1500Hz)"));
  EXPECT_EQ(LabelText(1060), QStringLiteral("Mức cao (500 ... 2000Hz)"));
  EXPECT_EQ(LabelText(1024), QStringLiteral("Thời gian lấy mẫu (s)"));
  EXPECT_EQ(LabelText(1063), QStringLiteral("Prefix"));
  EXPECT_EQ(LabelText(1064), QStringLiteral("Postfix"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_->Control(1067))->title(), QStringLiteral("Cài đặt cổng COM"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_->Control(1066))->title(), QStringLiteral("Lựa chọn thông số"));
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(1071))->text(), QStringLiteral("Tín hiệu dầu"));
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(1024))->text(), QStringLiteral("Tần số dao động"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_->findChild<QWidget*>(QStringLiteral("infoDevice")))->title(),
            QStringLiteral("Info device"));
  EXPECT_EQ(qobject_cast<QRadioButton*>(window_->Control(1017))->text(), QStringLiteral("Units (0-4095)"));

  Combo(1058)->setCurrentIndex(0);
  emit Combo(1058)->activated(0);
  EXPECT_EQ(LabelText(1059), QStringLiteral("Mức thấp (1.0 ... 8.0V)"));
  EXPECT_EQ(LabelText(1060), QStringLiteral("Mức cao (2.0 ... 9.0V)"));
  EXPECT_EQ(window_->language(), Language::Vietnamese);

  Combo(1058)->setCurrentIndex(1);
  window_->RunCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(LabelText(1059), QStringLiteral("Level min (0 ... 1500Hz)"));
  EXPECT_EQ(LabelText(1024), QStringLiteral("Filter time (s)"));
}

TEST_F(WindowFormTest, DefaultsByTypeKeepTypedFieldsAndStayInRange) {
  Edit(1027)->setText(QStringLiteral("typed"));
  SetSensorType(SENSOR_TYPE_NONE);
  window_->RunCommand(ID_LOAD_DEFAULT);
  EXPECT_EQ(Edit(1003)->text(), QStringLiteral("60"));
  EXPECT_FALSE(Edit(1003)->isEnabled());

  SetSensorType(SENSOR_TYPE_AF);
  link_->records.Edit([](RecordData& d) { d.params.output.outputType = 1; });
  Edit(1003)->setText(QStringLiteral("5"));
  window_->RunCommand(ID_LOAD_DEFAULT);
  EXPECT_EQ(Edit(1057)->text(), QStringLiteral("1"));
  EXPECT_EQ(Edit(1001)->text(), QStringLiteral("8"));
  EXPECT_EQ(Combo(1058)->currentIndex(), 1);
  EXPECT_EQ(Edit(1003)->text(), QStringLiteral("60"));
  EXPECT_EQ(Edit(1008)->text(), QStringLiteral("1000"));
  EXPECT_EQ(Edit(1010)->text(), QStringLiteral("1"));
  EXPECT_EQ(Edit(1027)->text(), QStringLiteral("typed"));
  EXPECT_TRUE(Edit(1057)->isEnabled());
  EXPECT_FALSE(Edit(1010)->isEnabled());
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_TRUE(window_->FormToParams());  // the defaults pass the form's own checks

  for (std::uint8_t type : {SENSOR_TYPE_RS232, SENSOR_TYPE_RS485}) {
    SetSensorType(type);
    window_->RunCommand(ID_LOAD_DEFAULT);
    EXPECT_EQ(Edit(1027)->text(), QStringLiteral("AAA"));
    EXPECT_EQ(Edit(1005)->text(), QStringLiteral("BBB"));
    EXPECT_EQ(Combo(1026)->currentText(), QStringLiteral("HEX"));
    EXPECT_TRUE(Edit(1007)->isEnabled());
    EXPECT_FALSE(Edit(1027)->isEnabled());
    EXPECT_TRUE(Edit(1010)->isEnabled());
    EXPECT_FALSE(Edit(1057)->isEnabled());
  }

  // A validation failure shows its message and the command goes on.
  Edit(1008)->setText(QStringLiteral("99999"));
  window_->RunCommand(ID_LOAD_DEFAULT);
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Enter an integer between 100 and 6000.")));
  EXPECT_EQ(Edit(1008)->text(), QStringLiteral("1000"));
}

TEST_F(WindowFormTest, ConfirmationsDecideWhetherAnOperationStarts) {
  messages_.answers = {gui::MsgAnswer::No};
  window_->RunCommand(ID_SET_EMPTY);
  ASSERT_EQ(messages_.shown.size(), 1U);
  EXPECT_EQ(messages_.shown[0].text, QStringLiteral("Do you want to setting Empty level?"));
  EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::None);
  EXPECT_EQ(messages_.shown[0].buttons, gui::MsgButtons::YesNo);
  EXPECT_EQ(link_->RunningOperations(), 0);
  WaitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(messages_.shown.size(), 1U);

  messages_.answers = {gui::MsgAnswer::No};
  window_->RunCommand(ID_FACTORY_RESET);
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Attention!"));
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("All sensor settings including the \"Empty-Full\" will be reset to\r\n their factory values. "
                           "Are you sure you want to reset?"));
  EXPECT_EQ(messages_.shown.back().buttons, gui::MsgButtons::YesNoDefaultNo);
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
  EXPECT_EQ(link_->RunningOperations(), 0);

  // Yes starts the operation; with no sensor it fails and says so.
  window_->RunCommand(ID_SET_FULL);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Do you want to setting Full level?"));
  EXPECT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Set full is failure!")); }));
}

TEST_F(WindowFormTest, ConfigFileSaveAndLoadThroughTheWindow) {
  window_->RunCommand(ID_SAVE_TO_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Pls select the config file"));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
  EXPECT_EQ(files_.lastFilter, QStringLiteral("KEVO Config File (*.kcfg);;All Files (*)"));

  Edit(1003)->setText(QStringLiteral("77"));
  files_.nextSave = QString::fromStdString(home_ / "site");
  window_->RunCommand(ID_SAVE_TO_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Save config is done"));
  const std::string saved = ReadAll(home_ / "site.kcfg");
  ASSERT_EQ(saved.size(), 272U);
  const RecordData d = link_->records.Snapshot();
  EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(&d.params), 272));
  EXPECT_EQ(static_cast<unsigned char>(saved[166]), 77);

  // An invalid form writes nothing; the file that was opened stays empty.
  Edit(1003)->setText(QStringLiteral("0"));
  files_.nextSave = QString::fromStdString(home_ / "bad.kcfg");
  window_->RunCommand(ID_SAVE_TO_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Enter an integer between 1 and 255."));
  EXPECT_EQ(ReadAll(home_ / "bad.kcfg"), "");

  // Loading a file made elsewhere fills the form; loading it again gives the same bytes.
  ParameterBlock other = d.params;
  other.transmission.filterTime = 12;
  other.output.actualLength = 25000;
  other.output.outputType = 3;  // no such entry: the list shows no selection
  WriteAll(home_ / "other.kcfg", std::string(reinterpret_cast<const char*>(&other), 272));
  files_.nextOpen = QString::fromStdString(home_ / "other.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Load config from file is done"));
  EXPECT_EQ(Edit(1003)->text(), QStringLiteral("12"));
  EXPECT_EQ(Edit(1008)->text(), QStringLiteral("2500"));
  EXPECT_EQ(Combo(1058)->currentIndex(), -1);
  EXPECT_FALSE(Edit(1003)->isEnabled());  // loading enables nothing
  const RecordData loaded = link_->records.Snapshot();
  EXPECT_EQ(std::memcmp(&loaded.params, &other, 272), 0);

  // A short file replaces its own bytes only.
  WriteAll(home_ / "short.kcfg", std::string(100, '\0'));
  files_.nextOpen = QString::fromStdString(home_ / "short.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  const RecordData mixed = link_->records.Snapshot();
  EXPECT_EQ(mixed.params.device.serialId, 0U);
  EXPECT_EQ(mixed.params.transmission.filterTime, 12);

  // A file that cannot be opened shows nothing.
  const auto count = messages_.shown.size();
  files_.nextOpen = QString::fromStdString(home_ / "missing.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  EXPECT_EQ(messages_.shown.size(), count);
}

TEST_F(WindowFormTest, ConfigFileFromOrToAFifoIsRefusedAtOnce) {
  // Nobody ever opens the FIFO's other end: an open that waits for it would never return.
  const std::string fifo = home_ / "pipe.kcfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const RecordData before = link_->records.Snapshot();
  const auto count = messages_.shown.size();
  files_.nextOpen = QString::fromStdString(fifo);
  window_->RunCommand(ID_LOAD_FROM_FILE);
  files_.nextSave = QString::fromStdString(fifo);
  window_->RunCommand(ID_SAVE_TO_FILE);
  // Both commands returned; as for any file that cannot be opened, the user sees nothing.
  EXPECT_EQ(messages_.shown.size(), count);
  const RecordData after = link_->records.Snapshot();
  EXPECT_EQ(std::memcmp(&after.params, &before.params, sizeof before.params), 0);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(WindowFormTest, ExitAndEscapeCloseEnterNeedsAValidForm) {
  Edit(1003)->setText(QStringLiteral("0"));
  window_->accept();  // what Enter does
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Enter an integer between 1 and 255."));
  Edit(1003)->setText(QStringLiteral("5"));
  window_->RunCommand(ID_EXIT);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(window_->notifier()->IsClosed());
}

TEST_F(WindowFormTest, DigitsOnlyFieldsShowWhatTheyRefuse) {
  EnableAllEdits();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));  // focus changes reach only an active window
  for (int id : {1003, 1007, 1008, 1010}) {
    SCOPED_TRACE(id);
    QLineEdit* edit = Edit(id);
    RetypeInto(edit, QStringLiteral("85"));
    EXPECT_EQ(RefusedInputNote(edit), nullptr) << "nothing refused yet";
    QTest::keyClicks(edit, QStringLiteral(".5"));
    EXPECT_EQ(edit->text(), QStringLiteral("855"));  // the point was refused, the digit after it taken
    QLabel* note = RefusedInputNote(edit);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("Unacceptable Character"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("You can only type a number here.")));
    note->hide();

    // A paste with anything but digits is refused whole, never cut down to its digits.
    QApplication::clipboard()->setText(QStringLiteral("1a2"));
    edit->paste();
    EXPECT_EQ(edit->text(), QStringLiteral("855"));
    EXPECT_TRUE(note->isVisible());
    QApplication::clipboard()->setText(QStringLiteral("12"));
    edit->paste();
    EXPECT_EQ(edit->text(), QStringLiteral("85512"));
    EXPECT_TRUE(note->isVisible());

    Edit(1057)->setFocus(Qt::OtherFocusReason);  // leaving the field dismisses its note
    EXPECT_FALSE(note->isVisible());
  }
}

TEST_F(WindowFormTest, PasswordPromptComparesTheTypedTextNotItsCodePageForm) {
  // "mật" would become "m?t" in the code page; the prompt must not take it for that password.
  CPasswordRequestDlg dialog(messages_, QStringLiteral("m?t"), window_.get());
  dialog.show();
  RetypeInto(dialog.passwordEdit(), QStringLiteral("mật"));
  EXPECT_EQ(dialog.passwordEdit()->text(), QStringLiteral("mật"));
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Invalid password!"));
}

TEST_F(WindowFormTest, AboutBox) {
  window_->RunCommand(ID_ABOUT);
  ASSERT_EQ(messages_.shown.size(), 1U);
  EXPECT_EQ(messages_.shown[0].caption, QStringLiteral("About the program"));
  EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Information);
  EXPECT_FALSE(messages_.shown[0].text.isEmpty());
}

}  // namespace
}  // namespace naru::app
