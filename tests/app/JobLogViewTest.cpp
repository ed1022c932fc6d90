// The job log view on a log written by JobLog: newest first, filtered by serial number and days,
// exported as naructl exports it, and what it says when there is nothing to show.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/JobLogDialog.h"
#include "app/JobLogDialogIds.h"
#include "app/JobLogModel.h"
#include "joblog/JobDatabase.h"
#include "joblog/JobLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace naru::app {
namespace {

using namespace std::chrono_literals;
using naru::test::ControlAs;
using naru::test::WaitFor;

const QDate kAny(2000, 1, 1);  // the date fields' "no limit"

class JobLogView : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();
    naru::test::ClearUserSettings();
  }

  /// Three jobs of two sensors on three days, written as the tools write them.
  void WriteJobs() {
    joblog::Job save{0, "2024-05-01T10:00:00Z", "naru-configurator", "1A2B3C4D", "COM1", "save profile", "ok", "", {}};
    save.Changed("Sensor Configurations", "filterTime", "10", "42", "written")
        .Changed("Sensor Configurations", "prefix", "A,B", "", "not written");
    joblog::Job password{0,      "2024-05-02T08:30:00Z", "naructl", "0000ABCD",
                         "COM2", "save password",        "failed",  "Save new password to device failed",
                         {}};
    password.PasswordChanged();  // as logged before states were kept
    joblog::Job empty{0, "2024-05-03T23:59:59Z", "naru-configurator", "1A2B3C4D", "COM1", "set empty", "ok", "", {}};
    for (joblog::Job* job : {&save, &password, &empty}) log_.Append(*job);
    ASSERT_TRUE(log_.Flush());
  }

  void Open(joblog::JobLog* log) {
    dialog_ = std::make_unique<JobLogDialog>(log, messages_, files_, nullptr);
    dialog_->show();
    ASSERT_TRUE(WaitFor([&] { return !dialog_->Reading(); }));
  }

  /// Sets the filter fields as the user would and reads again.
  void Filter(const QString& serial, const QDate& from, const QDate& to) {
    ControlAs<QLineEdit>(*dialog_, IDC_JOBLOG_SERIAL)->setText(serial);
    ControlAs<QDateEdit>(*dialog_, IDC_JOBLOG_FROM)->setDate(from);
    ControlAs<QDateEdit>(*dialog_, IDC_JOBLOG_TO)->setDate(to);
    ControlAs<QPushButton>(*dialog_, IDC_JOBLOG_REFRESH)->click();
    ASSERT_TRUE(WaitFor([&] { return !dialog_->Reading(); }));
  }

  /// The table's column as shown, top row first.
  std::vector<std::string> Column(int column) const {
    const QAbstractItemModel* model = ControlAs<QTableView>(*dialog_, IDC_JOBLOG_TABLE)->model();
    std::vector<std::string> texts;
    for (int row = 0; row < model->rowCount(); ++row)
      texts.push_back(model->index(row, column).data().toString().toStdString());
    return texts;
  }
  /// The rows of the changes' table as shown, each as its cells.
  std::vector<std::vector<std::string>> ChangeRows() const {
    const QAbstractItemModel* model = ControlAs<QTableView>(*dialog_, IDC_JOBLOG_CHANGES)->model();
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      rows.emplace_back();
      for (int column = 0; column < model->columnCount(); ++column)
        rows.back().push_back(model->index(row, column).data().toString().toStdString());
    }
    return rows;
  }
  /// Goes to the entry in table row `row` with the keyboard, as the user would.
  void GoToEntry(int row) {
    auto* table = ControlAs<QTableView>(*dialog_, IDC_JOBLOG_TABLE);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);  // the first entry
    for (int i = 0; i < row; ++i) QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(table->currentIndex().row(), row);
  }
  QString EmptyText() const {
    auto* empty = ControlAs<QLabel>(*dialog_, IDC_JOBLOG_EMPTY);
    return empty->isVisibleTo(dialog_.get()) ? empty->text() : QString();
  }

  naru::test::TempDir data_;
  std::string path_ = data_.path() + "/naru/jobs.sqlite";  // where naructl looks with XDG_DATA_HOME=data_
  joblog::JobLog log_{path_};
  naru::test::ScriptedMessageBoxes messages_;
  naru::test::ScriptedFileDialogs files_;
  std::unique_ptr<JobLogDialog> dialog_;
};

TEST_F(JobLogView, ShowsTheEntriesNewestFirstAndFiltersBySerialAndDays) {
  WriteJobs();
  Open(&log_);
  EXPECT_EQ(Column(JobLogModel::kTime),
            (std::vector<std::string>{"2024-05-03T23:59:59Z", "2024-05-02T08:30:00Z", "2024-05-01T10:00:00Z"}));
  EXPECT_EQ(
      Column(JobLogModel::kChanges),
      (std::vector<std::string>{"", "password changed", "filterTime: 10 → 42; prefix: A,B → (empty) (not written)"}));
  EXPECT_EQ(Column(JobLogModel::kResult)[1], "failed: Save new password to device failed");
  EXPECT_EQ(Column(JobLogModel::kSerial), (std::vector<std::string>{"1A2B3C4D", "0000ABCD", "1A2B3C4D"}));
  EXPECT_EQ(EmptyText(), QString());

  const struct {
    const char* serial;
    QDate from, to;
    std::vector<std::string> times;
  } cases[] = {
      {"1a2b3c4d", kAny, kAny, {"2024-05-03T23:59:59Z", "2024-05-01T10:00:00Z"}},
      {"abcd", kAny, kAny, {"2024-05-02T08:30:00Z"}},  // the leading zeros may be left out
      {"", QDate(2024, 5, 2), kAny, {"2024-05-03T23:59:59Z", "2024-05-02T08:30:00Z"}},
      {"", kAny, QDate(2024, 5, 2), {"2024-05-02T08:30:00Z", "2024-05-01T10:00:00Z"}},
      {"", QDate(2024, 5, 3), QDate(2024, 5, 3), {"2024-05-03T23:59:59Z"}},  // the whole last day
      {"1A2B3C4D", QDate(2024, 5, 2), QDate(2024, 5, 2), {}},
      {"0", kAny, kAny, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + " " + c.from.toString().toStdString() + " " + c.to.toString().toStdString());
    Filter(QString::fromUtf8(c.serial), c.from, c.to);
    EXPECT_EQ(Column(JobLogModel::kTime), c.times);
    EXPECT_EQ(EmptyText(), c.times.empty() ? QStringLiteral("No job matches the serial ID and dates.") : QString());
  }

  // A text that is no serial number selects nothing and says why.
  Filter(QStringLiteral("1A2B-3C"), kAny, kAny);
  EXPECT_TRUE(Column(JobLogModel::kTime).empty());
  EXPECT_TRUE(EmptyText().startsWith(QStringLiteral("A serial ID is 1 to 8 hexadecimal digits")))
      << EmptyText().toStdString();
  EXPECT_FALSE(ControlAs<QPushButton>(*dialog_, IDC_JOBLOG_EXPORT)->isEnabled());

  // Typing alone filters, once the typing pauses.
  ControlAs<QLineEdit>(*dialog_, IDC_JOBLOG_SERIAL)->setText(QStringLiteral("ABCD"));
  EXPECT_TRUE(WaitFor([&] { return Column(JobLogModel::kTime) == std::vector<std::string>{"2024-05-02T08:30:00Z"}; }));
}

TEST_F(JobLogView, TheSelectedEntrysChangesShowWhereEachStandsOnTheSensor) {
  WriteJobs();
  Open(&log_);
  const QAbstractItemModel* changes = ControlAs<QTableView>(*dialog_, IDC_JOBLOG_CHANGES)->model();
  EXPECT_EQ(changes->headerData(JobChangesModel::kState, Qt::Horizontal).toString(), QStringLiteral("State"));
  // The newest entry is selected first: a set empty, which changes no value.
  EXPECT_TRUE(ChangeRows().empty());

  using Rows = std::vector<std::vector<std::string>>;
  GoToEntry(2);
  EXPECT_EQ(ChangeRows(), (Rows{{"Sensor Configurations", "filterTime", "10", "42", "written"},
                                {"Sensor Configurations", "prefix", "A,B", "", "not written"}}));
  GoToEntry(1);  // logged before states were kept: no state to show
  EXPECT_EQ(ChangeRows(), (Rows{{"Password", "password", "", "changed", ""}}));

  // Read again, the same entry stays selected; filtered away, the newest shown is.
  Filter(QString(), kAny, kAny);
  EXPECT_EQ(ChangeRows(), (Rows{{"Password", "password", "", "changed", ""}}));
  Filter(QStringLiteral("1A2B3C4D"), QDate(2024, 5, 1), QDate(2024, 5, 1));
  EXPECT_EQ(ChangeRows().size(), 2u);
  Filter(QStringLiteral("1A2B-3C"), kAny, kAny);  // no serial number: nothing shown
  EXPECT_TRUE(ChangeRows().empty());
}

TEST_F(JobLogView, ExportWritesTheFilteredEntriesAsNaructlPrintsThem) {
  WriteJobs();
  Open(&log_);
  Filter(QStringLiteral("1a2b3c4d"), QDate(2024, 5, 1), kAny);
  const std::string exported = data_ / "export.csv";
  files_.nextSave = QString::fromStdString(exported);
  ControlAs<QPushButton>(*dialog_, IDC_JOBLOG_EXPORT)->click();
  ASSERT_TRUE(WaitFor([&] { return !messages_.shown.empty(); }));
  EXPECT_EQ(files_.lastKind, gui::FileKind::JobLogExport);
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("2 entries were written to %1.").arg(QString::fromStdString(exported)));

  naru::test::ChildProcess naructl({NARUCTL_PATH, "log", "--csv", "--serial", "1a2b3c4d", "--since", "2024-05-01"},
                                   {"XDG_DATA_HOME=" + data_.path()});
  ASSERT_TRUE(naructl.started() && naructl.Wait(60s));
  ASSERT_EQ(naructl.exitCode(), 0) << naructl.err;
  EXPECT_EQ(naru::test::ReadAll(exported), naructl.out);
  EXPECT_EQ(naru::test::ChildProcess::Lines(naructl.out).size(), 4u);  // the header, 2 + 1 rows
}

TEST_F(JobLogView, SaysWhyThereIsNothingToShow) {
  const std::string notADatabase = data_ / "garbage.sqlite";
  naru::test::WriteAll(notADatabase, std::string(4096, 'x'));
  const std::string emptyLog = data_ / "empty.sqlite";
  {
    std::string error;
    ASSERT_NE(joblog::JobDatabase::Open(emptyLog, true, error), nullptr) << error;
  }
  joblog::JobLog missing(data_ / "none/jobs.sqlite");
  joblog::JobLog garbage(notADatabase);
  joblog::JobLog empty(emptyLog);
  const struct {
    joblog::JobLog* log;
    const char* starts;
    bool exportable;
  } cases[] = {
      {nullptr, "No job log is kept", false},
      {&missing, "No job has been logged yet.\n(", false},
      {&garbage, "The job log could not be opened: ", false},
      {&empty, "No job has been logged yet.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.starts);
    Open(c.log);
    EXPECT_TRUE(EmptyText().startsWith(QString::fromUtf8(c.starts))) << EmptyText().toStdString();
    EXPECT_EQ(ControlAs<QPushButton>(*dialog_, IDC_JOBLOG_EXPORT)->isEnabled(), c.exportable);
  }
}

}  // namespace
}  // namespace naru::app
