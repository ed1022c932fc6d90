// The main window with edits that have reached neither the sensor nor a file: every way of
// closing asks first, a load from a file asks before it replaces them, and a file that holds them
// makes the window clean again.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "pages/CalibrationTablePage.h"
#include "tests/support/Files.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::ControlAs;
using naru::test::WriteAll;

const QString kCloseQuestion =
    QStringLiteral("There are changes that have not been written to the sensor or a file. Close anyway?");
const QString kLoadFromFileQuestion = QStringLiteral(
    "There are changes that have not been written to the sensor or a file. Loading from a file replaces them. "
    "Load anyway?");

class WindowUnsavedEditsTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    OpenWindow();  // no sensor: the radio buttons and the table are what the user can edit
  }
  QRadioButton* Radio(int id) const { return ControlAs<QRadioButton>(*window_, id); }
  pages::CCalibrationTablePage* Page() const { return window_->calibrationPage(); }
  void ClickPageButton(int id) { ControlAs<QPushButton>(*Page(), id)->click(); }
  bool Asked(const QString& question) const { return messages_.Saw(question); }
};

struct CloseWay {
  const char* name;
  std::function<void(CKevoSensorMain&)> close;
};

TEST_F(WindowUnsavedEditsTest, EveryWayOfClosingAsksOnlyWhileEditsAreUnsaved) {
  const CloseWay ways[] = {
      {"Escape", [](CKevoSensorMain& w) { QTest::keyClick(w.Control(IDC_PARAM_VOLUME_LITERS), Qt::Key_Escape); }},
      {"the close box", [](CKevoSensorMain& w) { w.close(); }},
      {"Exit", [](CKevoSensorMain& w) { w.RunCommand(ID_EXIT); }},
      {"Enter in the settings form",
       [](CKevoSensorMain& w) { QTest::keyClick(w.Control(IDC_PARAM_VOLUME_LITERS), Qt::Key_Return); }},
  };
  for (const CloseWay& way : ways) {
    for (const bool edited : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (edited ? ", edited" : ", clean"));
      window_.reset();
      OpenWindow();
      messages_.shown.clear();
      window_->Control(IDC_PARAM_VOLUME_LITERS)->setFocus();
      if (edited) Radio(IDC_PARAM_VOLUME_LITERS)->click();  // a click of the user's: the parameter selection changes
      ASSERT_EQ(window_->HasUnsavedEdits(), edited);

      messages_.answers = {gui::MsgAnswer::No};
      way.close(*window_);
      if (!edited) {
        EXPECT_FALSE(window_->isVisible());
        EXPECT_TRUE(messages_.shown.empty());
        continue;
      }
      ASSERT_EQ(messages_.shown.size(), 1U);
      EXPECT_EQ(messages_.shown[0].text, kCloseQuestion);
      EXPECT_EQ(messages_.shown[0].buttons, gui::MsgButtons::YesNoDefaultNo);
      EXPECT_EQ(messages_.shown[0].icon, gui::MsgIcon::Warning);
      // No keeps the window, its connection and the edit.
      EXPECT_TRUE(window_->isVisible());
      EXPECT_FALSE(window_->notifier()->IsClosed());
      EXPECT_TRUE(Radio(IDC_PARAM_VOLUME_LITERS)->isChecked());
      EXPECT_TRUE(window_->HasUnsavedEdits());

      messages_.answers = {gui::MsgAnswer::Yes};
      way.close(*window_);
      EXPECT_FALSE(window_->isVisible());
      EXPECT_EQ(messages_.Count(kCloseQuestion), 2);
    }
  }
}

TEST_F(WindowUnsavedEditsTest, TableEditsCountUntilAFileHoldsThem) {
  window_->sheet()->setCurrentWidget(Page());
  ClickPageButton(pages::IDC_ADD_ROW);
  EXPECT_TRUE(window_->HasUnsavedEdits());

  // The configuration file holds the form and the table.
  files_.nextSave = QString::fromStdString(home_ / "site");
  window_->RunCommand(ID_SAVE_TO_FILE);
  ASSERT_TRUE(messages_.Saw(QStringLiteral("Save config is done")));
  EXPECT_FALSE(window_->HasUnsavedEdits());

  Page()->Cell(pages::LitersCellId(1))->setFocus();
  QTest::keyClicks(Page()->Cell(pages::LitersCellId(1)), QStringLiteral("25"));  // liters of the first point: "025"
  EXPECT_EQ(link_->records.Snapshot().params.calib.points[0].liters, 25);
  EXPECT_TRUE(window_->HasUnsavedEdits());
  // A calibration table file holds the table only: an edit of the form stays unsaved.
  Radio(IDC_PARAM_LEVEL_MM)->click();
  files_.nextSave = QString::fromStdString(home_ / "table");
  ClickPageButton(pages::IDC_SAVE_TABLE);
  ASSERT_TRUE(messages_.Saw(QStringLiteral("Save Calib Table is done")));
  EXPECT_TRUE(window_->HasUnsavedEdits());

  // Loading a configuration file asks first; No opens no file and changes nothing.
  ParameterBlock other = link_->records.Snapshot().params;
  other.transmission.filterTime = 12;
  other.calib.pointCount = 0;
  WriteAll(home_ / "other.kcfg", std::string(reinterpret_cast<const char*>(&other), sizeof other));
  files_.nextOpen = QString::fromStdString(home_ / "other.kcfg");
  messages_.answers = {gui::MsgAnswer::No};
  window_->RunCommand(ID_LOAD_FROM_FILE);
  EXPECT_EQ(messages_.shown.back().text, kLoadFromFileQuestion);
  EXPECT_EQ(messages_.shown.back().buttons, gui::MsgButtons::YesNoDefaultNo);
  EXPECT_TRUE(files_.nextOpen.has_value());  // the file dialog never opened
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("60"));
  EXPECT_EQ(link_->records.Snapshot().params.calib.pointCount, 1);
  EXPECT_TRUE(Radio(IDC_PARAM_LEVEL_MM)->isChecked());

  messages_.answers = {gui::MsgAnswer::Yes};
  window_->RunCommand(ID_LOAD_FROM_FILE);
  ASSERT_TRUE(messages_.Saw(QStringLiteral("Load config from file is done")));
  EXPECT_EQ(Edit(IDC_FILTER_TIME)->text(), QStringLiteral("12"));
  EXPECT_FALSE(window_->HasUnsavedEdits());

  // A load of a clean window asks nothing, nor does closing it.
  const int questions = messages_.Count(kLoadFromFileQuestion);
  files_.nextOpen = QString::fromStdString(home_ / "other.kcfg");
  window_->RunCommand(ID_LOAD_FROM_FILE);
  EXPECT_EQ(messages_.Count(kLoadFromFileQuestion), questions);
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(messages_.Saw(kCloseQuestion));
}

TEST_F(WindowUnsavedEditsTest, TabSwitchesAreNoReadingsForTheStabilityCheckOrACapture) {
  // No sensor: the readings below are all there are, as the window gives them at a refresh.
  auto* sheet = window_->sheet();
  sheet->setCurrentWidget(Page());
  auto readingAt = [this](int level) {
    link_->records.Edit([level](RecordData& d) { d.working.level = static_cast<std::uint16_t>(level); });
    Page()->UpdateLevelIndicator();
  };
  for (int i = 1; i < pages::LevelStabilityWindow::kSamples; ++i) readingAt(7);
  ClickPageButton(pages::IDC_CAPTURE);
  ASSERT_TRUE(Page()->capture().waiting());
  readingAt(3217);  // seen once
  for (int i = 0; i < pages::LevelStabilityWindow::kSamples; ++i) {
    sheet->setCurrentIndex(0);
    sheet->setCurrentWidget(Page());
  }
  EXPECT_EQ(ControlAs<QLabel>(*Page(), pages::IDC_CURRENT_LEVEL)->text(), QStringLiteral("3217"));
  EXPECT_EQ(ControlAs<QLabel>(*Page(), pages::IDC_STABILITY)->text(), QStringLiteral("Unstable"));
  EXPECT_TRUE(Page()->capture().waiting());
  EXPECT_TRUE(Page()->capture().empty());
  EXPECT_EQ(link_->records.Snapshot().params.calib.pointCount, 0);
}

TEST_F(WindowUnsavedEditsTest, TheTablePageAsksBeforeALoadFromFileReplacesTableEdits) {
  window_->sheet()->setCurrentWidget(Page());
  ClickPageButton(pages::IDC_ADD_ROW);
  ASSERT_TRUE(window_->HasUnsavedEdits(UnsavedEdits::kTable));
  files_.nextOpen = QString::fromStdString(home_ / "table.kctf");
  messages_.answers = {gui::MsgAnswer::No};
  ClickPageButton(pages::IDC_LOAD_TABLE);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().caption, QStringLiteral("Unsaved changes"));
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("There are changes that have not been written to the sensor or a file. Loading a table "
                           "from a file replaces them. Load anyway?"));
  EXPECT_TRUE(files_.nextOpen.has_value());  // the file dialog never opened
  EXPECT_EQ(link_->records.Snapshot().params.calib.pointCount, 1);
}

}  // namespace
}  // namespace naru::app
