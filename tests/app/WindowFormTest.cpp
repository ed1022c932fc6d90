// The main window without a sensor: start-up state, validation with message and focus, enabling,
// notifications handled from the records, languages, commands with confirmations, files.
#include <sys/stat.h>

#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <cstring>
#include <filesystem>

#include "app/DigitsOnlyEdit.h"
#include "app/PasswordDialogs.h"
#include "app/core/SettingsModel.h"
#include "link/Codes.h"
#include "pages/CalibrationTablePage.h"
#include "pages/HistoryPage.h"
#include "pages/SensorOutputPage.h"
#include "settings/PasswordFile.h"
#include "tests/support/Files.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::ReadAll;
using naru::test::RetypeInto;
using naru::test::WaitFor;
using naru::test::WriteAll;

// Each test starts from a freshly opened main window with no sensor found, so the records keep
// their start-up values until a test edits them through link_->records; messages_ records every
// message box shown and files_ answers the file dialogs with prepared paths.
class WindowFormTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    OpenWindow();  // no sensor in the port folder: InitThread keeps scanning
  }
  // The edits start disabled until a sensor type is known, and Qt gives no focus to a disabled
  // widget, so tests that check focus or type into the fields turn them all on first.
  void EnableAllEdits() {
    for (int id : {IDC_LEVEL_MIN, IDC_LEVEL_MAX, IDC_FILTER_TIME, IDC_PREFIX, IDC_POSTFIX, IDC_MESSAGE_INTERVAL,
                   IDC_ACTUAL_LENGTH, IDC_ADDRESS})
      Edit(id)->setEnabled(true);
  }
  // Changes only the sensor type in the shared records; the form follows only when a command such
  // as ID_LOAD_DEFAULT reads it.
  void SetSensorType(std::uint8_t type) {
    link_->records.Edit([type](RecordData& d) { d.sensorType = type; });
  }
};

TEST_F(WindowFormTest, StartsWithInitialValuesDisabledFieldsAndThePlaceholder) {
  // The exact title, version and build text included.
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("NARU sensor 2.1.8 configurator build 201204"));
  const struct {
    int id;
    const char* text;
  } edits[] = {{IDC_LEVEL_MIN, "0"}, {IDC_LEVEL_MAX, "0"},        {IDC_FILTER_TIME, "60"},     {IDC_PREFIX, ""},
               {IDC_POSTFIX, ""},    {IDC_MESSAGE_INTERVAL, "1"}, {IDC_ACTUAL_LENGTH, "1500"}, {IDC_ADDRESS, "0"}};
  // Streaming the id names the failing row in the output.
  for (const auto& e : edits) {
    EXPECT_EQ(Edit(e.id)->text(), QString::fromUtf8(e.text)) << e.id;
    EXPECT_FALSE(Edit(e.id)->isEnabled()) << e.id;
  }
  EXPECT_EQ(Combo(IDC_OUTPUT_TYPE)->currentText(), QStringLiteral("Analog"));
  EXPECT_EQ(Combo(IDC_TRANSMISSION_MODE)->currentText(), QStringLiteral("OFF"));
  EXPECT_EQ(Combo(IDC_AUTOCALIB)->currentText(), QStringLiteral("Disable"));
  EXPECT_EQ(Combo(IDC_BAUD_RATE)->currentText(), QStringLiteral("2400"));
  // At start the baud list and the parameter radio buttons are usable even though every edit is
  // disabled.
  EXPECT_TRUE(Combo(IDC_BAUD_RATE)->isEnabled());
  EXPECT_TRUE(qobject_cast<QRadioButton*>(window_->Control(IDC_PARAM_UNITS))->isChecked());
  EXPECT_TRUE(window_->Control(IDC_PARAM_UNITS)->isEnabled());
  EXPECT_EQ(LabelText(IDC_STATIC_FW_VERSION), QStringLiteral("Firmware version:"));
  EXPECT_EQ(LabelText(IDC_STATIC_DEVICE_ID), QStringLiteral("Device ID:"));
  // Three tabs, in the order Output, Calibration Table, History.
  EXPECT_EQ(window_->sheet()->count(), 3);
  EXPECT_EQ(window_->sheet()->tabText(0), QStringLiteral("Output"));
  EXPECT_EQ(window_->sheet()->tabText(1), QStringLiteral("Calibration Table"));
  EXPECT_EQ(window_->sheet()->tabText(2), QStringLiteral("History"));
  const RecordData d = link_->records.Snapshot();
  // The password in the records holds kPasswordPlaceholder in its first byte and zeros in the next
  // seven, and nobody is authenticated yet.
  EXPECT_EQ(d.params.password[0], kPasswordPlaceholder);
  EXPECT_EQ(std::string(d.params.password + 1, 7), std::string(7, '\0'));
  // Opening the window creates the .kevo folder in the home folder.
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() + "/.kevo"));
  EXPECT_FALSE(window_->authenticated());
  // The first refresh of the Output page ran on zero records.
  EXPECT_EQ(window_->outputPage()->display().typeLabel, "N/A");
  EXPECT_EQ(window_->outputPage()->display().errorCode, "None");
}

// One validation row: the field, the text put into it and the expected warning; a null message
// marks a row that is skipped.
struct GuiValidationCase {
  int id;
  const char* text;
  const char* message;
};

// For each bad value FormToParams must fail with exactly one warning, move focus to the field and
// select its whole text, so the next keystroke replaces it.
TEST_F(WindowFormTest, ValidationShowsTheMessageFocusesTheFieldAndSelectsItsText) {
  EnableAllEdits();
  const GuiValidationCase cases[] = {
      {IDC_LEVEL_MIN, "abc", "Enter a number."},
      {IDC_LEVEL_MIN, "nan", "Enter a number."},  // would be stored as 0 mV if taken for a number
      {IDC_LEVEL_MIN, "0x10", "Enter a number."},
      {IDC_LEVEL_MAX, "inf", "Enter a number."},
      {IDC_LEVEL_MAX, "", "Enter a number."},
      {IDC_FILTER_TIME, "x", "Enter an integer."},
      {IDC_PREFIX, "", nullptr},  // placeholder row: prefix limit is typed-in, see below
      {IDC_PREFIX, "mật",
       "The character \"ậ\" cannot be stored in the sensor. Use letters, digits and symbols of "
       "ISO 8859-1 (Western European) only."},
      {IDC_MESSAGE_INTERVAL, "0", "Enter an integer between 1 and 255."},
      {IDC_ACTUAL_LENGTH, "99", "Enter an integer between 100 and 6000."},
      {IDC_ACTUAL_LENGTH, "6001", "Enter an integer between 100 and 6000."},
      {IDC_ADDRESS, "256", "Enter an integer between 0 and 255."},
      {IDC_FILTER_TIME, "0", "Enter an integer between 1 and 255."},
  };
  // Taken before any case and compared with a snapshot after all of them.
  const RecordData before = link_->records.Snapshot();
  for (const auto& c : cases) {
    if (c.message == nullptr) continue;
    SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
    QLineEdit* edit = Edit(c.id);
    // The valid text is put back after each case, so only one field is bad at a time and the
    // single warning belongs to that field.
    const QString good = edit->text();
    edit->setText(QString::fromUtf8(c.text));
    // Cleared per case, so the size check counts only this FormToParams call.
    messages_.shown.clear();
    EXPECT_FALSE(window_->FormToParams());
    ASSERT_EQ(messages_.shown.size(), 1U);
    EXPECT_EQ(messages_.shown[0].text, QString::fromUtf8(c.message));
    // Every validation warning carries the application title as its caption.
    EXPECT_EQ(messages_.shown[0].caption, QString::fromUtf8(kApplicationTitle));
    EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Warning);
    EXPECT_EQ(window_->focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), edit->text());
    edit->setText(good);
  }
  const RecordData after = link_->records.Snapshot();
  // No failed validation may change the stored parameters, byte for byte.
  EXPECT_EQ(std::memcmp(&before.params, &after.params, sizeof before.params), 0);

  // The prefix box takes at most 30 characters as typed; longer text set into it is cut.
  Edit(IDC_PREFIX)->setText(QString(40, QLatin1Char('p')));
  // Forty characters set from code come back as thirty.
  EXPECT_EQ(Edit(IDC_PREFIX)->text().size(), 30);
}

TEST_F(WindowFormTest, ValidFormIsStoredAndRedisplayed) {
  // Surrounding spaces are accepted: " 2.50 " is read as 2.5 V, stored as 2500 mV and written back
  // as "2.5".
  Edit(IDC_LEVEL_MIN)->setText(QStringLiteral(" 2.50 "));
  Edit(IDC_LEVEL_MAX)->setText(QStringLiteral("70"));
  Edit(IDC_ACTUAL_LENGTH)->setText(QStringLiteral("1234"));
  Edit(IDC_ADDRESS)->setText(QStringLiteral("255"));
  ASSERT_TRUE(window_->FormToParams());
  const RecordData d = link_->records.Snapshot();
  EXPECT_EQ(d.params.output.voltMinMv, 2500);
  // 70 V is 70000 mV, which does not fit 16 bits; 70000 − 65536 = 4464 is what remains.
  EXPECT_EQ(d.params.output.voltMaxMv, 4464);  // 70000 keeps its low 16 bits
  // The actual length is stored at ten times the typed value: 1234 becomes 12340.
  EXPECT_EQ(d.params.output.actualLength, 12340);
  EXPECT_EQ(d.params.device.address, 255);
  // The baud rate comes from the untouched list's first entry, 2400.
  EXPECT_EQ(d.params.device.sensorBaudRate, 2400U);
  EXPECT_EQ(Edit(IDC_LEVEL_MIN)->text(), QStringLiteral("2.5"));
  EXPECT_TRUE(messages_.shown.empty());

  // With Freq chosen, the same "2.5" text goes to freqMin as 2, while voltMinMv keeps the 2500
  // from the Analog pass.
  Combo(IDC_OUTPUT_TYPE)->setCurrentIndex(1);  // Freq
  ASSERT_TRUE(window_->FormToParams());
  EXPECT_EQ(link_->records.Snapshot().params.output.freqMin, 2);
  EXPECT_EQ(link_->records.Snapshot().params.output.voltMinMv, 2500);
}

// One enabling row: sensor type, transmission-mode index, and the controls of all that must be
// enabled; every other control in all must be disabled.
struct EnableRow {
  std::uint8_t type;
  int mode;
  std::vector<int> enabled;
};

TEST_F(WindowFormTest, EnablingFollowsTheSensorTypeAndTheMode) {
  const std::vector<int> all = {IDC_LEVEL_MIN,   IDC_LEVEL_MAX,     IDC_OUTPUT_TYPE, IDC_TRANSMISSION_MODE,
                                IDC_AUTOCALIB,   IDC_PREFIX,        IDC_POSTFIX,     IDC_MESSAGE_INTERVAL,
                                IDC_FILTER_TIME, IDC_ACTUAL_LENGTH, IDC_ADDRESS};
  // Type 0 enables nothing; type 1 the level and output controls; types 2 and 3 the transmission
  // controls, with prefix and postfix only in mode 3 and the message interval in modes 1 and 3 but
  // not 0.
  const EnableRow rows[] = {
      {0, 0, {}},
      {1, 0, {IDC_LEVEL_MIN, IDC_LEVEL_MAX, IDC_OUTPUT_TYPE, IDC_AUTOCALIB, IDC_FILTER_TIME, IDC_ACTUAL_LENGTH}},
      {2, 0, {IDC_TRANSMISSION_MODE, IDC_AUTOCALIB, IDC_FILTER_TIME, IDC_ACTUAL_LENGTH, IDC_ADDRESS}},
      {2,
       3,
       {IDC_TRANSMISSION_MODE, IDC_AUTOCALIB, IDC_PREFIX, IDC_POSTFIX, IDC_MESSAGE_INTERVAL, IDC_FILTER_TIME,
        IDC_ACTUAL_LENGTH, IDC_ADDRESS}},
      {3,
       1,
       {IDC_TRANSMISSION_MODE, IDC_AUTOCALIB, IDC_MESSAGE_INTERVAL, IDC_FILTER_TIME, IDC_ACTUAL_LENGTH, IDC_ADDRESS}},
      {3,
       3,
       {IDC_TRANSMISSION_MODE, IDC_AUTOCALIB, IDC_PREFIX, IDC_POSTFIX, IDC_MESSAGE_INTERVAL, IDC_FILTER_TIME,
        IDC_ACTUAL_LENGTH, IDC_ADDRESS}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type) + " mode " + std::to_string(row.mode));
    // The mode is chosen before the call, since the enabling rules read the combo's current mode.
    Combo(IDC_TRANSMISSION_MODE)->setCurrentIndex(row.mode);
    window_->EnableControlsForSensorType(row.type);
    for (int id : all) {
      // A control counts as expected enabled only if the row lists it.
      const bool expected = std::find(row.enabled.begin(), row.enabled.end(), id) != row.enabled.end();
      EXPECT_EQ(window_->Control(id)->isEnabled(), expected) << id;
    }
    // The four parameter radio buttons stay enabled whatever the type and mode.
    for (int id : {IDC_PARAM_UNITS, IDC_PARAM_VOLUME_LITERS, IDC_PARAM_LEVEL_MM, IDC_PARAM_VOLUME_PERCENT})
      EXPECT_TRUE(window_->Control(id)->isEnabled());
  }
  // A type above 3 changes nothing.
  window_->EnableControlsForSensorType(7);
  // The states stay those of the last row, type 3 in mode 3, which is why the prefix is still
  // enabled.
  EXPECT_TRUE(window_->Control(IDC_PREFIX)->isEnabled());

  // The mode rule, when the user picks a mode.
  Combo(IDC_TRANSMISSION_MODE)->setCurrentIndex(0);
  // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test emits
  // it itself to run the window's mode handler.
  emit Combo(IDC_TRANSMISSION_MODE)->activated(0);
  // Mode 0 disables the message interval and the prefix; mode 3 enables the interval and the
  // postfix.
  EXPECT_FALSE(window_->Control(IDC_MESSAGE_INTERVAL)->isEnabled());
  EXPECT_FALSE(window_->Control(IDC_PREFIX)->isEnabled());
  Combo(IDC_TRANSMISSION_MODE)->setCurrentIndex(3);
  emit Combo(IDC_TRANSMISSION_MODE)->activated(3);
  EXPECT_TRUE(window_->Control(IDC_MESSAGE_INTERVAL)->isEnabled());
  EXPECT_TRUE(window_->Control(IDC_POSTFIX)->isEnabled());
}

// Firmware 1.0.x disables the baud list whatever the type, and a later 2.0.0 does not turn it back
// on: the lock holds for the rest of the run.
TEST_F(WindowFormTest, FirmwareOneZeroLocksTheBaudListForTheRun) {
  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {1, 1, 0}; });
  window_->EnableControlsForSensorType(2);
  // With firmware 1.1.0 the list stays enabled.
  EXPECT_TRUE(window_->Control(IDC_BAUD_RATE)->isEnabled());
  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {1, 0, 7}; });
  window_->EnableControlsForSensorType(9);  // whatever the type
  EXPECT_FALSE(window_->Control(IDC_BAUD_RATE)->isEnabled());
  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {2, 0, 0}; });
  window_->EnableControlsForSensorType(2);
  EXPECT_FALSE(window_->Control(IDC_BAUD_RATE)->isEnabled());
}

TEST_F(WindowFormTest, IdentityFromTheRecords) {
  // On STARTED the identity labels show the zeroed records: serial 0 in eight digits, version
  // 0.0.0, empty hardware and boot texts.
  window_->OnSensorOperation(OP_INIT_DATA, PHASE_STARTED);
  EXPECT_EQ(LabelText(IDC_STATIC_DEVICE_ID), QStringLiteral("Serial ID: 00000000"));
  EXPECT_EQ(LabelText(IDC_STATIC_FW_VERSION), QStringLiteral("FW version: 0.0.0"));
  EXPECT_EQ(LabelText(IDC_STATIC_HW_VERSION), QStringLiteral("HW version: "));
  EXPECT_EQ(LabelText(IDC_STATIC_BOOT_VERSION), QStringLiteral("Boot Version: "));

  link_->records.Edit([](RecordData& d) {
    d.params.device.serialId = 0xBEEF01;
    d.params.fwVersion = {1, 4, 2};
    SetFieldText(d.hwVersion, "HWHWHWHWHWHW");  // 12 bytes without terminator
  });
  // On DONE with firmware 1.4.2 the hardware and boot labels show N/A instead of the field.
  window_->OnSensorOperation(OP_INIT_DATA, PHASE_DONE);
  // 0xBEEF01 is printed as eight uppercase hex digits with leading zeros: 00BEEF01.
  EXPECT_EQ(LabelText(IDC_STATIC_DEVICE_ID), QStringLiteral("Serial ID: 00BEEF01"));
  EXPECT_EQ(LabelText(IDC_STATIC_FW_VERSION), QStringLiteral("FW version: 1.4.2"));
  EXPECT_EQ(LabelText(IDC_STATIC_HW_VERSION), QStringLiteral("HW version: N/A"));
  // The expected text has no space after the colon, unlike the other labels.
  EXPECT_EQ(LabelText(IDC_STATIC_BOOT_VERSION), QStringLiteral("Boot Version:N/A"));

  link_->records.Edit([](RecordData& d) { d.params.fwVersion = {2, 0, 0}; });
  // With firmware 2.0.0 even a FAILED phase fills the hardware label, and it shows exactly the
  // twelve characters, so the unterminated field is read by its size.
  window_->OnSensorOperation(OP_INIT_DATA, PHASE_FAILED);
  EXPECT_EQ(LabelText(IDC_STATIC_HW_VERSION), QStringLiteral("HW version: HWHWHWHWHWHW"));
  // No port open: the baud selection stays.
  EXPECT_EQ(Combo(IDC_BAUD_RATE)->currentIndex(), 0);
}

// The records hold filter time 99 and an RS485 type, but phases only show messages and enable
// controls; none of them copies the records into the form.
TEST_F(WindowFormTest, OperationPhasesShowTheirMessagesOnly) {
  link_->records.Edit([](RecordData& d) {
    d.params.transmission.filterTime = 99;
    d.sensorType = SENSOR_TYPE_RS485;
  });
  window_->OnSensorOperation(OP_LOAD_PROFILE, PHASE_FAILED);
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("60"));  // the form is not touched
  ASSERT_EQ(messages_.shown.size(), 1U);
  EXPECT_EQ(messages_.shown[0].text, QStringLiteral("Load profile from device is failure!"));
  EXPECT_EQ(messages_.shown[0].caption, QStringLiteral("Inform"));
  EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Error);

  // A STARTED phase shows no message: the count stays at one.
  window_->OnSensorOperation(OP_LOAD_PROFILE, PHASE_STARTED);
  EXPECT_EQ(messages_.shown.size(), 1U);

  window_->OnSensorOperation(OP_SET_FULL, PHASE_DONE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Set full is done!"));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Information);
  EXPECT_TRUE(Edit(IDC_ADDRESS)->isEnabled());  // enabled for the sensor type

  window_->OnSensorOperation(OP_SAVE_PROFILE_KEEP_BAUD, PHASE_DONE);
  window_->OnSensorOperation(OP_LOAD_WORKING_PARAMETERS, PHASE_FAILED);
  window_->OnSensorOperation(200, PHASE_DONE);
  // A DONE save that keeps the baud rate, a failed working-parameter load and the unknown
  // operation code 200 add no message: still the two from before.
  EXPECT_EQ(messages_.shown.size(), 2U);
}

// Working data reaches a page only while it is the current tab; switching tabs refreshes the new
// one from the records.
TEST_F(WindowFormTest, LiveRefreshReachesOnlyTheActivePage) {
  link_->records.Edit([](RecordData& d) { d.working.level = 2047; });
  window_->sheet()->setCurrentWidget(window_->historyPage());
  window_->OnSensorOperation(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE);
  // History is in front, so the Output page still shows the zero level of its first refresh.
  EXPECT_EQ(window_->outputPage()->display().level, "0");
  window_->sheet()->setCurrentWidget(window_->outputPage());  // bringing it to the front refreshes
  EXPECT_EQ(window_->outputPage()->display().level, "2047");
  link_->records.Edit([](RecordData& d) { d.working.level = 100; });
  window_->OnSensorOperation(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE);
  EXPECT_EQ(window_->outputPage()->display().level, "100");
  // Level 100 of the 0–4095 range is 100 / 4095 ≈ 2.44 %, shown as "2%".
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(pages::IDC_STATIC_PERCENT))->text(),
            QStringLiteral("2%"));
}

// Each language command rewrites a fixed set of captions; the ones checked unchanged here, such as
// Prefix, Postfix, Info device and the Units radio button, lie outside that set.
TEST_F(WindowFormTest, LanguagesSwitchTheListedLabelsOnly) {
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(pages::IDC_STATIC_LEVEL_OUTPUT))->text(),
            QStringLiteral("Level output (0-4095)"));
  window_->RunCommand(ID_LANGUAGE_ENGLISH);
  // Even the English command replaces the Output page's start-up caption.
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(pages::IDC_STATIC_LEVEL_OUTPUT))->text(),
            QStringLiteral("Data output"));

  Combo(IDC_OUTPUT_TYPE)->setCurrentIndex(1);
  // The level range captions follow the output type: Freq shows the Hz ranges.
  emit Combo(IDC_OUTPUT_TYPE)->activated(1);
  EXPECT_EQ(LabelText(IDC_STATIC_LEVEL_MIN), QStringLiteral("Level min (0 ... 1500Hz)"));
  window_->RunCommand(ID_LANGUAGE_VIETNAMESE);
  EXPECT_EQ(LabelText(IDC_STATIC_LEVEL_MIN), QStringLiteral("Mức thấp (0 ... 1500Hz)"));
  EXPECT_EQ(LabelText(IDC_STATIC_LEVEL_MAX), QStringLiteral("Mức cao (500 ... 2000Hz)"));
  EXPECT_EQ(LabelText(IDC_STATIC_FILTER_TIME), QStringLiteral("Thời gian lấy mẫu (s)"));
  // Prefix and Postfix keep their English captions in Vietnamese.
  EXPECT_EQ(LabelText(IDC_STATIC_PREFIX), QStringLiteral("Prefix"));
  EXPECT_EQ(LabelText(IDC_STATIC_POSTFIX), QStringLiteral("Postfix"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_->Control(IDC_STATIC_COM_PORT_SETTINGS))->title(),
            QStringLiteral("Cài đặt cổng COM"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_->Control(IDC_STATIC_PARAMETER_SELECTION))->title(),
            QStringLiteral("Lựa chọn thông số"));
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(pages::IDC_STATIC_LEVEL_OUTPUT))->text(),
            QStringLiteral("Tín hiệu dầu"));
  EXPECT_EQ(qobject_cast<QLabel*>(window_->outputPage()->Control(pages::IDC_STATIC_OSC_FREQUENCY))->text(),
            QStringLiteral("Tần số dao động"));
  EXPECT_EQ(qobject_cast<QGroupBox*>(window_->findChild<QWidget*>(QStringLiteral("infoDevice")))->title(),
            QStringLiteral("Info device"));
  EXPECT_EQ(qobject_cast<QRadioButton*>(window_->Control(IDC_PARAM_UNITS))->text(), QStringLiteral("Units (0-4095)"));

  Combo(IDC_OUTPUT_TYPE)->setCurrentIndex(0);
  emit Combo(IDC_OUTPUT_TYPE)->activated(0);
  EXPECT_EQ(LabelText(IDC_STATIC_LEVEL_MIN), QStringLiteral("Mức thấp (1.0 ... 8.0V)"));
  EXPECT_EQ(LabelText(IDC_STATIC_LEVEL_MAX), QStringLiteral("Mức cao (2.0 ... 9.0V)"));
  // The window reports Vietnamese as its current language.
  EXPECT_EQ(window_->language(), Language::Vietnamese);

  // The index is set without emitting activated, yet the English command shows the Hz captions, so
  // the language switch reads the combo's current output type.
  Combo(IDC_OUTPUT_TYPE)->setCurrentIndex(1);
  window_->RunCommand(ID_LANGUAGE_ENGLISH);
  EXPECT_EQ(LabelText(IDC_STATIC_LEVEL_MIN), QStringLiteral("Level min (0 ... 1500Hz)"));
  EXPECT_EQ(LabelText(IDC_STATIC_FILTER_TIME), QStringLiteral("Filter time (s)"));
}

// Load-default fills the fields that have a default for the sensor type, leaves the rest as typed,
// and its values pass FormToParams.
TEST_F(WindowFormTest, DefaultsByTypeKeepTypedFieldsAndStayInRange) {
  Edit(IDC_PREFIX)->setText(QStringLiteral("typed"));
  // With no sensor type, the filter time stays 60 and disabled.
  SetSensorType(SENSOR_TYPE_NONE);
  window_->RunCommand(ID_LOAD_DEFAULT);
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("60"));
  EXPECT_FALSE(Edit(IDC_FILTER_TIME)->isEnabled());

  SetSensorType(SENSOR_TYPE_AF);
  // The output combo ends on index 1, matching the outputType set here in the records.
  link_->records.Edit([](RecordData& d) { d.params.output.outputType = 1; });
  // The typed 5 is replaced by the default 60, while the typed prefix survives.
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("5"));
  window_->RunCommand(ID_LOAD_DEFAULT);
  // The AF type's level defaults are 1 and 8.
  EXPECT_EQ(Edit(IDC_LEVEL_MIN)->text(), QStringLiteral("1"));
  EXPECT_EQ(Edit(IDC_LEVEL_MAX)->text(), QStringLiteral("8"));
  EXPECT_EQ(Combo(IDC_OUTPUT_TYPE)->currentIndex(), 1);
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("60"));
  EXPECT_EQ(Edit(IDC_ACTUAL_LENGTH)->text(), QStringLiteral("1000"));
  EXPECT_EQ(Edit(IDC_ADDRESS)->text(), QStringLiteral("1"));
  EXPECT_EQ(Edit(IDC_PREFIX)->text(), QStringLiteral("typed"));
  EXPECT_TRUE(Edit(IDC_LEVEL_MIN)->isEnabled());
  // AF enables the level fields but not the address.
  EXPECT_FALSE(Edit(IDC_ADDRESS)->isEnabled());
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_TRUE(window_->FormToParams());  // the defaults pass the form's own checks

  // Both serial types get prefix AAA, postfix BBB and HEX mode; the prefix is disabled even though
  // the message interval is enabled.
  for (std::uint8_t type : {SENSOR_TYPE_RS232, SENSOR_TYPE_RS485}) {
    SetSensorType(type);
    window_->RunCommand(ID_LOAD_DEFAULT);
    EXPECT_EQ(Edit(IDC_PREFIX)->text(), QStringLiteral("AAA"));
    EXPECT_EQ(Edit(IDC_POSTFIX)->text(), QStringLiteral("BBB"));
    EXPECT_EQ(Combo(IDC_TRANSMISSION_MODE)->currentText(), QStringLiteral("HEX"));
    EXPECT_TRUE(Edit(IDC_MESSAGE_INTERVAL)->isEnabled());
    EXPECT_FALSE(Edit(IDC_PREFIX)->isEnabled());
    EXPECT_TRUE(Edit(IDC_ADDRESS)->isEnabled());
    EXPECT_FALSE(Edit(IDC_LEVEL_MIN)->isEnabled());
  }

  // A validation failure shows its message and the command goes on.
  Edit(IDC_ACTUAL_LENGTH)->setText(QStringLiteral("99999"));
  // The actual length 99999 fails validation; its warning is shown, yet load-default still writes
  // its defaults, so the field becomes 1000.
  window_->RunCommand(ID_LOAD_DEFAULT);
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Enter an integer between 100 and 6000.")));
  EXPECT_EQ(Edit(IDC_ACTUAL_LENGTH)->text(), QStringLiteral("1000"));
}

// A No to a confirmation starts nothing; only Yes leads on to the operation.
TEST_F(WindowFormTest, ConfirmationsDecideWhetherAnOperationStarts) {
  messages_.answers = {gui::MsgAnswer::No};
  window_->RunCommand(ID_SET_EMPTY);
  ASSERT_EQ(messages_.shown.size(), 1U);
  EXPECT_EQ(messages_.shown[0].text, QStringLiteral("Do you want to setting Empty level?"));
  EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::None);
  EXPECT_EQ(messages_.shown[0].buttons, gui::MsgButtons::YesNo);
  // No operation is running after the No.
  EXPECT_EQ(link_->RunningOperations(), 0);
  // WaitFor with a condition that is never true just lets 100 ms pass, time for a started
  // operation to report; the count staying at one shows nothing started.
  WaitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(messages_.shown.size(), 1U);

  messages_.answers = {gui::MsgAnswer::No};
  window_->RunCommand(ID_FACTORY_RESET);
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Attention!"));
  EXPECT_EQ(
      messages_.shown.back().text,
      QStringLiteral("All sensor settings including the \"Empty-Full\" will be reset to\r\n their factory values. "
                     "Are you sure you want to reset?"));
  // Factory reset asks with No as the default button and a warning icon, unlike the plain Yes/No
  // question for Empty.
  EXPECT_EQ(messages_.shown.back().buttons, gui::MsgButtons::YesNoDefaultNo);
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
  EXPECT_EQ(link_->RunningOperations(), 0);

  // Yes starts the operation; with no sensor it fails and says so.
  window_->RunCommand(ID_SET_FULL);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Do you want to setting Full level?"));
  // With no sensor, the failure arrives later from the running operation, so the test polls until
  // a message's first line matches.
  EXPECT_TRUE(WaitFor([&] { return messages_.SawFirstLine(QStringLiteral("Set full is failure!")); }));
}

// Save and load go through files_: nextSave and nextOpen hold the path each dialog returns, while
// lastFilter and lastKind record what the window asked for.
TEST_F(WindowFormTest, ConfigFileSaveAndLoadThroughTheWindow) {
  // With no path prepared no file is chosen, and the window warns instead.
  window_->RunCommand(ID_SAVE_TO_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Pls select the config file"));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
  EXPECT_EQ(files_.lastFilter, QStringLiteral("KEVO Config File (*.kcfg);;All Files (*)"));
  EXPECT_EQ(files_.lastKind, gui::FileKind::Profile);  // its own remembered folder, named by the filter

  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("77"));
  // The path has no extension; the saved file is site.kcfg, so the window appends ".kcfg".
  files_.nextSave = QString::fromStdString(home_ / "site");
  window_->RunCommand(ID_SAVE_TO_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Save config is done"));
  const std::string saved = ReadAll(home_ / "site.kcfg");
  // A profile is the 272 raw bytes of the parameter block, written as they lie in memory.
  ASSERT_EQ(saved.size(), 272U);
  const RecordData d = link_->records.Snapshot();
  EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(&d.params), 272));
  // Offset 166 of the block holds the filter time: the typed 77 is found there.
  EXPECT_EQ(static_cast<unsigned char>(saved[166]), 77);

  // An invalid form writes nothing; the file that was opened stays empty.
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("0"));
  files_.nextSave = QString::fromStdString(home_ / "bad.kcfg");
  window_->RunCommand(ID_SAVE_TO_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Enter an integer between 1 and 255."));
  EXPECT_EQ(ReadAll(home_ / "bad.kcfg"), "");

  // Loading a file made elsewhere fills the form; loading it again gives the same bytes.
  ParameterBlock other = d.params;
  // The block to load is the current one with three fields changed, written as 272 raw bytes.
  other.transmission.filterTime = 12;
  other.output.actualLength = 25000;
  other.output.outputType = 1;
  WriteAll(home_ / "other.kcfg", std::string(reinterpret_cast<const char*>(&other), 272));
  files_.nextOpen = QString::fromStdString(home_ / "other.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Load config from file is done"));
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("12"));
  // 25000 is shown as 2500: the stored length divided by ten.
  EXPECT_EQ(Edit(IDC_ACTUAL_LENGTH)->text(), QStringLiteral("2500"));
  EXPECT_EQ(Combo(IDC_OUTPUT_TYPE)->currentText(), QStringLiteral("Freq"));
  EXPECT_FALSE(Edit(IDC_FILTER_TIME)->isEnabled());  // loading enables nothing
  const RecordData loaded = link_->records.Snapshot();
  // The loaded block lands in the records byte for byte.
  EXPECT_EQ(std::memcmp(&loaded.params, &other, 272), 0);

  // A file that cannot be opened shows nothing.
  const auto count = messages_.shown.size();
  files_.nextOpen = QString::fromStdString(home_ / "missing.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  // A missing file adds no message.
  EXPECT_EQ(messages_.shown.size(), count);
}

// Each refused file leaves the records, the form and the unsaved state as they were, and the error
// names the path, then the reason on its own line.
TEST_F(WindowFormTest, AFileThatIsNotAnAcceptableProfileIsRefusedBeforeTheFormChanges) {
  // A profile saved by the window loads back.
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("33"));
  // A round trip first shows that a profile the window saved passes the same checks.
  files_.nextSave = QString::fromStdString(home_ / "saved");
  window_->RunCommand(ID_SAVE_TO_FILE);
  ASSERT_EQ(messages_.shown.back().text, QStringLiteral("Save config is done"));
  files_.nextOpen = QString::fromStdString(home_ / "saved.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  ASSERT_EQ(messages_.shown.back().text, QStringLiteral("Load config from file is done"));

  const ParameterBlock good = link_->records.Snapshot().params;
  // Builds a profile from the accepted block with one change applied, as the block's full raw
  // bytes.
  const auto edited = [&good](auto edit) {
    ParameterBlock block = good;
    edit(block);
    return std::string(reinterpret_cast<const char*>(&block), sizeof block);
  };
  // Size checks come first, so the CSV is refused for its 24 bytes before any field is read.
  const struct {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"a calibration CSV", "liters,data\n0,0\n60,4095\n",
       "The file holds 24 bytes, not the 272 of a configuration file."},
      {"100 bytes", edited([](ParameterBlock&) {}).substr(0, 100),
       "The file holds 100 bytes, not the 272 of a configuration file."},
      {"empty", "", "The file holds 0 bytes, not the 272 of a configuration file."},
      {"filter time 0", edited([](ParameterBlock& b) { b.transmission.filterTime = 0; }),
       "filterTime is 0: Enter an integer between 1 and 255."},
      {"output type without an entry", edited([](ParameterBlock& b) { b.output.outputType = 3; }),
       "outputType is code 3: Choose one of \"Analog\", \"Freq\"."},
      {"31 points", edited([](ParameterBlock& b) { b.calib.pointCount = 31; }),
       "calibration table counts 31 points: it holds at most 30."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset to 33 before each load, so a partly applied file would show in the field.
    Edit(IDC_FILTER_TIME)->setText(QStringLiteral("33"));
    const std::string path = home_ / "refused.kcfg";
    WriteAll(path, c.content);
    const RecordData before = link_->records.Snapshot();
    files_.nextOpen = QString::fromStdString(path);
    window_->RunCommand(ID_LOAD_FROM_FILE);
    EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Error"));
    EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Error);
    EXPECT_EQ(messages_.shown.back().text.toStdString(), path + "\n" + c.reason);
    const RecordData after = link_->records.Snapshot();
    // The records are unchanged byte for byte.
    EXPECT_EQ(std::memcmp(&after.params, &before.params, sizeof before.params), 0);
    EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("33"));
    // The combo stays on Analog, so not even the output type of a refused file reaches the form.
    EXPECT_EQ(Combo(IDC_OUTPUT_TYPE)->currentText(), QStringLiteral("Analog"));
    // A refused load marks nothing unsaved.
    EXPECT_FALSE(window_->HasUnsavedEdits());
  }
}

TEST_F(WindowFormTest, ConfigFileFromOrToAFifoIsRefusedAtOnce) {
  // Nobody ever opens the FIFO's other end: an open that waits for it would never return.
  const std::string fifo = home_ / "pipe.kcfg";
  // mkfifo makes a named pipe that only the owner can read and write.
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
  // Neither command changed the records.
  EXPECT_EQ(std::memcmp(&after.params, &before.params, sizeof before.params), 0);
  // The save left the FIFO in place rather than replacing it with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(WindowFormTest, ExitAndEscapeCloseEnterNeedsAValidForm) {
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("0"));
  // With filter time 0, accept shows the validation warning and keeps the window open.
  window_->accept();  // what Enter does
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Enter an integer between 1 and 255."));
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("5"));
  // With a valid form, Exit hides the window and the notifier reports itself closed.
  window_->RunCommand(ID_EXIT);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(window_->notifier()->IsClosed());
}

TEST_F(WindowFormTest, DigitsOnlyFieldsShowWhatTheyRefuse) {
  EnableAllEdits();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));  // focus changes reach only an active window
  for (int id : {IDC_FILTER_TIME, IDC_MESSAGE_INTERVAL, IDC_ACTUAL_LENGTH, IDC_ADDRESS}) {
    SCOPED_TRACE(id);
    QLineEdit* edit = Edit(id);
    // RetypeInto replaces the text with "85" as typed keys.
    RetypeInto(edit, QStringLiteral("85"));
    // No note exists before any key has been refused.
    EXPECT_EQ(RefusedInputNote(edit), nullptr) << "nothing refused yet";
    QTest::keyClicks(edit, QStringLiteral(".5"));
    EXPECT_EQ(edit->text(), QStringLiteral("855"));  // the point was refused, the digit after it taken
    QLabel* note = RefusedInputNote(edit);
    ASSERT_NE(note, nullptr);
    // The note is visible and carries both its title and the hint.
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("Unacceptable Character"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("You can only type a number here.")));
    // Hidden so the next checks show that a refused paste brings it back.
    note->hide();

    // A paste with anything but digits is refused whole, never cut down to its digits.
    QApplication::clipboard()->setText(QStringLiteral("1a2"));
    edit->paste();
    EXPECT_EQ(edit->text(), QStringLiteral("855"));
    // The refused paste showed the note again.
    EXPECT_TRUE(note->isVisible());
    QApplication::clipboard()->setText(QStringLiteral("12"));
    edit->paste();
    // A digits-only paste goes in at the cursor: "855" followed by "12" is "85512".
    EXPECT_EQ(edit->text(), QStringLiteral("85512"));
    // An accepted paste leaves the note as it was, still visible.
    EXPECT_TRUE(note->isVisible());

    Edit(IDC_LEVEL_MIN)->setFocus(Qt::OtherFocusReason);  // leaving the field dismisses its note
    EXPECT_FALSE(note->isVisible());
  }
}

TEST_F(WindowFormTest, PasswordPromptComparesTheTypedTextNotItsCodePageForm) {
  // "mật" would become "m?t" in the code page; the prompt must not take it for that password.
  CPasswordRequestDlg dialog(messages_, QStringLiteral("m?t"), window_.get());
  dialog.show();
  RetypeInto(dialog.passwordEdit(), QStringLiteral("mật"));
  // The field keeps "ậ" as typed.
  EXPECT_EQ(dialog.passwordEdit()->text(), QStringLiteral("mật"));
  dialog.OnOK();
  // The typed text differs from "m?t" as text, so the dialog is rejected with "Invalid password!".
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(messages_.shown.back().text, QStringLiteral("Invalid password!"));
}

// Only the caption, the icon and that some text appears are checked.
TEST_F(WindowFormTest, AboutBox) {
  window_->RunCommand(ID_ABOUT);
  ASSERT_EQ(messages_.shown.size(), 1U);
  EXPECT_EQ(messages_.shown[0].caption, QStringLiteral("About the program"));
  EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Information);
  // The text is not checked word for word, only that it is not empty.
  EXPECT_FALSE(messages_.shown[0].text.isEmpty());
}

}  // namespace
}  // namespace naru::app
