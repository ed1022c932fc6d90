// The Calibration Table and History pages inside the main window, connected to the simulated
// sensor: a table edited in the page reaches the sensor's records with "Save Config" > "To Sensor".
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>

#include "app/PasswordDialogs.h"
#include "joblog/JobDatabase.h"
#include "joblog/JobLog.h"
#include "link/Codes.h"
#include "pages/CalibrationTablePage.h"
#include "pages/HistoryPage.h"
#include "tests/support/SimulatedTime.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::pages {
namespace {

using naru::test::AnswerPrompt;
using naru::test::RetypeInto;
using naru::test::WaitFor;
using naru::test::WhenModalOpens;

constexpr const char* kPassword = "Cal1bra7";

class CalibrationWindowTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartSensor();
    sim_->EditRecords([](RecordData& r) {
      SetFieldText(r.params.password, kPassword);
      r.params.calib = CalibTable{};
      r.params.calib.pointCount = 2;
      r.params.calib.points[0] = {0, 150};
      r.params.calib.points[1] = {80, 3800};
    });
  }
  CCalibrationTablePage* Page() const { return window_->calibrationPage(); }
  QLineEdit* Cell(int id) const { return Page()->Cell(id); }
  void Type(int id, const QString& text) { RetypeInto(Cell(id), text); }
  bool SawSave() const { return messages_.Saw(QStringLiteral("Save profile to device is done!")); }
};

TEST_F(CalibrationWindowTest, TableEditedInThePageReachesTheSensor) {
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  LoadFromSensor();  // the active page reloads with the sensor's table
  EXPECT_EQ(Cell(DataCellId(2))->text(), QStringLiteral("3800"));
  EXPECT_TRUE(Cell(NumberCellId(2))->isVisible());
  EXPECT_FALSE(Cell(NumberCellId(3))->isVisible());

  Type(LitersCellId(2), QStringLiteral("75"));
  for (int i = 0; i < 3; ++i) qobject_cast<QPushButton*>(Page()->Control(IDC_ADD_ROW))->click();
  Type(LitersCellId(3), QStringLiteral("120"));
  Type(DataCellId(3), QStringLiteral("4000"));
  Type(LitersCellId(4), QStringLiteral("150"));
  Type(DataCellId(4), QStringLiteral("4095"));
  Type(LitersCellId(5), QStringLiteral("-1"));
  Type(DataCellId(5), QStringLiteral("5000"));  // warned, and kept
  EXPECT_TRUE(messages_.Saw(QStringLiteral("Data value must be less than 4095")));

  auto prompt = WhenModalOpens([](QWidget* modal) {
    auto* dialog = dynamic_cast<app::CPasswordRequestDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->passwordEdit()->setText(QString::fromUtf8(kPassword));
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  window_->RunCommand(app::ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return SawSave(); }, std::chrono::seconds(60)));

  const CalibTable sent = sim_->Records().params.calib;
  EXPECT_EQ(sent.pointCount, 5);
  const CalibPoint expected[5] = {{0, 150}, {75, 3800}, {120, 4000}, {150, 4095}, {65535, 5000}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(sent.points[k].liters, expected[k].liters) << k;
    EXPECT_EQ(sent.points[k].data, expected[k].data) << k;
  }
  const CalibTable held = link_->records.Snapshot().params.calib;
  EXPECT_EQ(std::memcmp(&sent, &held, sizeof sent), 0);
}

TEST_F(CalibrationWindowTest, EnterInTheTableMovesToTheNextCellAndKeepsTheWindowOpen) {
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  LoadFromSensor();  // two points: (0, 150) and (80, 3800)
  const int liters1 = LitersCellId(1), liters2 = LitersCellId(2), data1 = DataCellId(1), data2 = DataCellId(2);
  const auto enter = [&](int id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Cell(id), Qt::Key_Return, modifiers);
    EXPECT_TRUE(window_->isVisible());
  };

  // Down the liters column, on to the top of the data column, down to the last cell, where
  // the cursor stays; the arrival's text is selected, so typing replaces it.
  const struct {
    int from;
    const char* typed;
    int to;
  } steps[] = {{liters1, "5", liters2}, {liters2, "85", data1}, {data1, "160", data2}, {data2, "3900", data2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.from);
    Type(step.from, QString::fromUtf8(step.typed));
    enter(step.from);
    EXPECT_EQ(window_->focusWidget(), Cell(step.to));
    EXPECT_EQ(Cell(step.to)->selectedText(), Cell(step.to)->text());
  }
  enter(data2, Qt::ShiftModifier);  // Shift+Enter goes back up
  EXPECT_EQ(window_->focusWidget(), Cell(data1));
  // Keypad Enter moves too.
  QTest::keyClick(Cell(data1), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(window_->focusWidget(), Cell(data2));
  EXPECT_TRUE(window_->isVisible());

  const CalibTable typed = link_->records.Snapshot().params.calib;
  EXPECT_EQ(typed.pointCount, 2);
  EXPECT_EQ(typed.points[0].liters, 5);
  EXPECT_EQ(typed.points[0].data, 160);
  EXPECT_EQ(typed.points[1].liters, 85);
  EXPECT_EQ(typed.points[1].data, 3900);
  EXPECT_TRUE(window_->HasUnsavedEdits());
  EXPECT_FALSE(window_->notifier()->IsClosed());

  // Elsewhere Enter does what the control does: a focused button is pressed.
  auto* add = qobject_cast<QPushButton*>(Page()->Control(IDC_ADD_ROW));
  add->setFocus();
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_EQ(link_->records.Snapshot().params.calib.pointCount, 3);
  EXPECT_TRUE(window_->isVisible());

  // From the settings form Enter still ends the window, after asking about the typed table.
  QWidget* filterTime = window_->Control(app::IDC_FILTER_TIME);
  filterTime->setFocus();
  messages_.answers = {gui::MsgAnswer::No};
  QTest::keyClick(filterTime, Qt::Key_Return);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("There are changes that have not been written to the sensor or a file. Close anyway?"));
  QTest::keyClick(filterTime, Qt::Key_Return);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->result(), QDialog::Accepted);
}

TEST_F(CalibrationWindowTest, LevelIndicatorFollowsThePeriodicRefresh) {
  sim_->EditRecords([](RecordData& r) { r.working.level = 2345; });
  customizeServices_ = [](app::MainWindowServices& services) { naru::test::UseSimulatedTime(*services.link); };
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  auto* level = qobject_cast<QLabel*>(Page()->Control(IDC_CURRENT_LEVEL));
  auto* indicator = qobject_cast<QLabel*>(Page()->Control(IDC_STABILITY));
  // Refreshes every two seconds (of simulated time): the level shows up, and once five equal
  // samples are in, "Stable".
  ASSERT_TRUE(WaitFor([&] { return level->text() == QStringLiteral("2345"); }, std::chrono::seconds(30)));
  ASSERT_TRUE(WaitFor([&] { return indicator->text() == QStringLiteral("Stable"); }, std::chrono::seconds(60)));
  EXPECT_EQ(indicator->palette().color(QPalette::Window), QColor(0, 204, 0));
}

TEST_F(CalibrationWindowTest, HistoryPageShowsTheLoadedProfile) {
  sim_->EditRecords([](RecordData& r) {
    r.params.device.minCalibFreq = 31000;
    r.params.device.maxCalibFreq = 52000;
  });
  OpenConnected();
  window_->sheet()->setCurrentWidget(window_->historyPage());
  LoadFromSensor();
  auto* view = qobject_cast<QPlainTextEdit*>(window_->historyPage()->Control(IDC_HISTORY_VIEW));
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Min calib freqquency:31000 Hz\n")));
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Max calib freqquency:52000 Hz\n")));
}

TEST_F(CalibrationWindowTest, ReadAndWriteTheTableAloneReadBackComparedAndLogged) {
  const std::string logPath = home_ / "jobs.sqlite";
  joblog::JobLog jobLog(logPath);
  customizeServices_ = [&jobLog](app::MainWindowServices& services) { services.jobLog = &jobLog; };
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  LoadFromSensor();  // the password that a write is checked against
  auto click = [this](int id) { qobject_cast<QPushButton*>(Page()->Control(id))->click(); };

  // Read: the sensor's table replaces the page's, and nothing else.
  sim_->EditRecords([](RecordData& r) {
    r.params.calib.pointCount = 3;
    r.params.calib.points[0] = {0, 100};
    r.params.calib.points[1] = {40, 1500};
    r.params.calib.points[2] = {90, 3900};
  });
  click(IDC_READ_TABLE);
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Read calibration table is done!")); }));
  EXPECT_EQ(Cell(LitersCellId(3))->text(), QStringLiteral("90"));
  EXPECT_EQ(Cell(DataCellId(2))->text(), QStringLiteral("1500"));

  // Write: the table alone, after the password; a setting changed in the form stays unsent.
  const std::uint8_t filterTime = sim_->Records().params.transmission.filterTime;
  RetypeInto(Edit(app::IDC_FILTER_TIME), QString::number(filterTime + 7));
  Type(LitersCellId(2), QStringLiteral("45"));
  bool asked = false;
  {
    auto prompt = AnswerPrompt(QString::fromUtf8(kPassword), &asked);
    click(IDC_WRITE_TABLE);
    ASSERT_TRUE(WaitFor([&] {
      return messages_.Saw(QStringLiteral("Write calibration table is done! The sensor sends it back unchanged."));
    }));
  }
  EXPECT_TRUE(asked);
  const RecordData onSensor = sim_->Records();
  EXPECT_EQ(onSensor.params.calib.pointCount, 3);
  EXPECT_EQ(onSensor.params.calib.points[1].liters, 45);
  EXPECT_EQ(onSensor.params.calib.points[1].data, 1500);
  EXPECT_EQ(onSensor.params.transmission.filterTime, filterTime);

  // A write the sensor acknowledges and loses: the read back says so.
  sim_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_CALIB_TABLE));
  Type(LitersCellId(2), QStringLiteral("50"));
  click(IDC_WRITE_TABLE);  // the password is remembered now
  ASSERT_TRUE(WaitFor([&] {
    return messages_.Saw(
        QStringLiteral("The calibration table was written, but the sensor sends back another one:\n"
                       "point 2: wrote 50 L, 1500; read back 45 L, 1500"));
  }));

  // A save after it lists the table's change from what the sensor sent back, not from the table
  // loaded before the writes.
  sim_->ClearFaults();
  window_->RunCommand(app::ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return SawSave(); }, std::chrono::seconds(60)));

  // Both writes in the job log, with the points they changed.
  ASSERT_TRUE(jobLog.Flush());
  std::string error;
  std::vector<joblog::Job> jobs;
  auto db = joblog::JobDatabase::Open(logPath, false, error);
  ASSERT_NE(db, nullptr) << error;
  ASSERT_TRUE(db->Query({}, jobs, error)) << error;
  std::vector<joblog::Job> tableJobs;
  for (const joblog::Job& job : jobs)
    if (job.operation == "save calibration table") tableJobs.push_back(job);
  const auto save = std::find_if(jobs.begin(), jobs.end(), [](const joblog::Job& job) {
    return job.operation != "save calibration table" && job.program == "naru-configurator";
  });
  ASSERT_NE(save, jobs.end());
  EXPECT_NE(std::find(save->changes.begin(), save->changes.end(),
                      joblog::Change{"Calibration table", "point2", "45 L / 1500", "50 L / 1500", "written"}),
            save->changes.end());
  ASSERT_EQ(tableJobs.size(), 2u);
  std::sort(tableJobs.begin(), tableJobs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(tableJobs[0].result, joblog::kResultOk);
  EXPECT_EQ(tableJobs[0].serial, "1A2B3C4D");
  EXPECT_EQ(tableJobs[0].changes,
            (std::vector<joblog::Change>{{"Calibration table", "point2", "40 L / 1500", "45 L / 1500", "written"}}));
  EXPECT_EQ(tableJobs[1].result, joblog::kResultMismatch);
  EXPECT_EQ(tableJobs[1].error, "point 2: wrote 50 L, 1500; read back 45 L, 1500");
  window_.reset();  // before the log it writes to
}

TEST_F(CalibrationWindowTest, AWrittenTableIsNoUnsavedChangeAndAReadAsksBeforeReplacingEdits) {
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  LoadFromSensor();
  auto click = [this](int id) { qobject_cast<QPushButton*>(Page()->Control(id))->click(); };
  Type(LitersCellId(2), QStringLiteral("85"));
  ASSERT_TRUE(window_->HasUnsavedEdits());

  // Read table asks first; No keeps the edit and reads nothing.
  messages_.answers = {gui::MsgAnswer::No};
  click(IDC_READ_TABLE);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("There are changes that have not been written to the sensor or a file. Reading the table "
                           "from the sensor replaces them. Read anyway?"));
  EXPECT_EQ(Cell(LitersCellId(2))->text(), QStringLiteral("85"));
  EXPECT_TRUE(Page()->Control(IDC_WRITE_TABLE)->isEnabled()) << "no read started";

  {
    auto prompt = AnswerPrompt(QString::fromUtf8(kPassword));
    click(IDC_WRITE_TABLE);
    ASSERT_TRUE(WaitFor([&] {
      return messages_.Saw(QStringLiteral("Write calibration table is done! The sensor sends it back unchanged."));
    }));
  }
  EXPECT_EQ(sim_->Records().params.calib.points[1].liters, 85);
  EXPECT_FALSE(window_->HasUnsavedEdits());
  // Nothing is lost by a read now, so it asks nothing; nor does closing.
  const std::size_t shown = messages_.shown.size();
  click(IDC_READ_TABLE);
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Read calibration table is done!")); }));
  EXPECT_EQ(messages_.shown.size(), shown + 1);
  window_->RunCommand(app::ID_EXIT);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(messages_.Saw(
      QStringLiteral("There are changes that have not been written to the sensor or a file. Close anyway?")));
}

TEST_F(CalibrationWindowTest, AWrittenCaptureIsNoUnsavedChangeButAReadAsksBeforeEndingIt) {
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  LoadFromSensor();
  auto click = [this](int id) { qobject_cast<QPushButton*>(Page()->Control(id))->click(); };
  // The sensor's level as its refreshes bring it, then readings until it is stable.
  auto levelAt = [this](int level) {
    sim_->EditRecords([level](RecordData& r) { r.working.level = static_cast<std::uint16_t>(level); });
    ASSERT_TRUE(WaitFor([&] { return link_->records.Snapshot().working.level == level; }));
    for (int i = 0; i < LevelStabilityWindow::kSamples; ++i) Page()->UpdateLevelIndicator();
  };
  for (const int level : {400, 1200, 2600}) {
    click(IDC_CAPTURE);  // the first one replaces the table: the scripted answer is Yes
    levelAt(level);
  }
  ASSERT_EQ(Page()->capture().captured().size(), 3u);
  EXPECT_TRUE(window_->HasUnsavedEdits());
  {
    auto prompt = AnswerPrompt(QString::fromUtf8(kPassword));
    click(IDC_WRITE_TABLE);
    ASSERT_TRUE(WaitFor([&] {
      return messages_.Saw(QStringLiteral("Write calibration table is done! The sensor sends it back unchanged."));
    }));
  }
  EXPECT_EQ(sim_->Records().params.calib.pointCount, 3);
  EXPECT_FALSE(window_->HasUnsavedEdits());

  // The capture itself lives only in memory: a read asks before it ends it.
  messages_.answers = {gui::MsgAnswer::No};
  click(IDC_READ_TABLE);
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("The capture of 3 points is kept only in memory. Reading the table from the sensor ends "
                           "it. Read anyway?"));
  EXPECT_EQ(Page()->capture().captured().size(), 3u);
  window_->RunCommand(app::ID_EXIT);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(CalibrationWindowTest, ATableThatDoesNotRiseIsRefusedAndNothingIsSent) {
  OpenConnected();
  window_->sheet()->setCurrentWidget(Page());
  LoadFromSensor();
  const std::size_t frames = sim_->FrameLog().size();
  Type(LitersCellId(2), QStringLiteral("0"));  // 0 L after 0 L
  bool asked = false;
  {
    auto prompt = AnswerPrompt(QString::fromUtf8(kPassword), &asked);
    qobject_cast<QPushButton*>(Page()->Control(IDC_WRITE_TABLE))->click();
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(
      messages_.Saw(QStringLiteral("The table is not written: point 2 (0 L) does not rise above point 1 (0 L); "
                                   "the volumes must rise from point to point.")));
  EXPECT_FALSE(asked);  // refused before the password is asked for
  // The periodic refresh may read; nothing was written.
  const std::vector<sim::LoggedFrame> log = sim_->FrameLog();
  EXPECT_TRUE(std::none_of(log.begin() + static_cast<std::ptrdiff_t>(frames), log.end(), [](const sim::LoggedFrame& f) {
    return f.fmt == FMT_AUTHORIZE || f.fmt == FMT_SET_CALIB_TABLE;
  }));
  EXPECT_EQ(sim_->Records().params.calib.points[1].liters, 80);
}

}  // namespace
}  // namespace naru::pages
