// The window's writes in the job log, against the simulated sensor.
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "app/JobLogDialog.h"
#include "app/JobLogDialogIds.h"
#include "app/JobLogModel.h"
#include "app/PasswordDialogs.h"
#include "joblog/JobDatabase.h"
#include "joblog/JobLog.h"
#include "link/Codes.h"
#include "tests/support/Files.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::AnswerPrompt;
using naru::test::ReadAll;
using naru::test::RetypeInto;
using naru::test::WaitFor;
using naru::test::WhenModalOpens;

class WindowJobLogTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartSensor();
    // Set before any test opens the window, so the window the tests open writes into jobLog_
    // rather than into a log of its own.
    customizeServices_ = [this](MainWindowServices& services) { services.jobLog = &jobLog_; };
  }

  // Flushes first so entries still held by jobLog_ reach the file, then reads them back with an
  // empty filter; a failure to open or query is recorded as a test failure and yields an empty
  // list instead of stopping the test.
  std::vector<joblog::Job> LoggedJobs() {
    EXPECT_TRUE(jobLog_.Flush());
    std::string error;
    std::vector<joblog::Job> jobs;
    auto db = joblog::JobDatabase::Open(logPath_, false, error);
    EXPECT_NE(db, nullptr) << error;
    if (db) {
      EXPECT_TRUE(db->Query({}, jobs, error)) << error;
    }
    return jobs;
  }

  // Declared before jobLog_ so it is initialized first, because jobLog_ is constructed from it.
  std::string logPath_ = home_ / "jobs.sqlite";
  joblog::JobLog jobLog_{logPath_};
};

TEST_F(WindowJobLogTest, ASaveAndAPasswordChangeAreLoggedWithWhatChangedAndNoPassword) {
  OpenConnected();
  LoadFromSensor();
  const ParameterBlock before = sim_->Records().params;
  // Both new values must differ from the sensor's, or the logged change would not show a distinct
  // old and new value.
  ASSERT_NE(before.transmission.filterTime, 42);
  ASSERT_NE(before.device.address, 7);
  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("42"));
  Edit(IDC_ADDRESS)->setText(QStringLiteral("7"));
  // The save asks for the password; this answers that prompt with the current one.
  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  // Writing the whole profile to the simulated sensor can be slow, hence the long wait.
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Save profile to device is done!")); },
                      std::chrono::seconds(60)));

  const char* kNewPassword = "Zq8#kv2P";
  // Registered before the command runs because the change-password dialog is modal and the command
  // does not return until it is answered.
  auto dialog = WhenModalOpens([&](QWidget* modal) {
    auto* change = dynamic_cast<CChangePasswordDlg*>(modal);
    ASSERT_NE(change, nullptr);
    RetypeInto(change->newEdit(), QString::fromUtf8(kNewPassword));
    RetypeInto(change->currentEdit(), QStringLiteral("00000000"));
    change->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  });
  window_->RunCommand(ID_CHANGE_PASSWORD);
  ASSERT_TRUE(WaitFor([&] { return messages_.Saw(QStringLiteral("Save new password to device is done!")); }));

  const std::vector<joblog::Job> jobs = LoggedJobs();
  // One entry per write, in the order the writes happened: the save first, then the password
  // change.
  ASSERT_EQ(jobs.size(), 2u);
  for (const joblog::Job& job : jobs) {
    EXPECT_EQ(job.program, "naru-configurator");
    EXPECT_EQ(job.serial, "1A2B3C4D");
    EXPECT_EQ(job.port, "COM1");
    EXPECT_EQ(job.result, "ok");
    EXPECT_EQ(job.error, "");
    EXPECT_TRUE(job.time.ends_with("Z")) << job.time;
  }
  EXPECT_EQ(jobs[0].operation, "save profile");
  // The old values come from the snapshot read before editing, so the test follows whatever the
  // simulator started with.
  EXPECT_EQ(
      jobs[0].changes,
      (std::vector<joblog::Change>{
          {"Sensor Configurations", "filterTime", std::to_string(before.transmission.filterTime), "42", "written"},
          {"Sensor Configurations", "address", std::to_string(before.device.address), "7", "written"}}));
  EXPECT_EQ(jobs[1].operation, "save password");
  // The password entry records only that it changed, with an empty old value and no text of either
  // password.
  EXPECT_EQ(jobs[1].changes, (std::vector<joblog::Change>{{"Password", "password", "", "changed", "written"}}));

  // Neither password is anywhere in the log's files.
  for (const auto& entry : std::filesystem::directory_iterator(home_.path())) {
    // Every file whose name starts with the database's name is searched, so SQLite's journal or
    // write-ahead files are checked as well as the main file.
    if (!entry.path().filename().string().starts_with("jobs.sqlite")) continue;
    const std::string bytes = ReadAll(entry.path().string());
    EXPECT_EQ(bytes.find(kNewPassword), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find("00000000"), std::string::npos) << entry.path();
  }
}

TEST_F(WindowJobLogTest, AFailedCalibrationIsLoggedAsFailed) {
  OpenConnected();
  LoadFromSensor();  // the password it authorizes with
  // The sensor refuses the set-empty command, so the command fails with a status from the sensor
  // rather than a lost reply.
  sim_->InjectFault(sim::MakeFault(sim::FaultKind::Refuse, FMT_SET_EMPTY, 100));
  window_->RunCommand(ID_SET_EMPTY);  // the scripted confirmation answers Yes
  // Only the first line is matched because the message adds the sensor's reason on a second line.
  ASSERT_TRUE(WaitFor([&] { return messages_.SawFirstLine(QStringLiteral("Set empty is failure!")); },
                      std::chrono::seconds(60)));
  const std::vector<joblog::Job> jobs = LoggedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].operation, "set empty");
  EXPECT_EQ(jobs[0].result, "failed");
  // The refusal, not a silence: the operator is not sent to the cables.
  EXPECT_EQ(jobs[0].error, "Refused by the sensor: empty level (status 1).");
  // The message shown to the operator carries the same reason as the log entry.
  EXPECT_EQ(messages_.shown.back().text,
            QStringLiteral("Set empty is failure!\nRefused by the sensor: empty level (status 1)."));
}

TEST_F(WindowJobLogTest, TheJobLogViewShowsASaveOfTheWindowAsSoonAsItIsLogged) {
  OpenConnected();
  LoadFromSensor();
  window_->MenuAction(ID_JOB_LOG)->trigger();
  JobLogDialog* view = window_->jobLogDialog();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  // The view reads the database when it opens; the empty state is checked only once that first
  // read is done.
  ASSERT_TRUE(WaitFor([&] { return !view->Reading(); }));
  EXPECT_EQ(view->model().rowCount(), 0);
  EXPECT_TRUE(naru::test::ControlAs<QLabel>(*view, IDC_JOBLOG_EMPTY)
                  ->text()
                  .startsWith(QStringLiteral("No job has been logged yet.")));

  Edit(IDC_FILTER_TIME)->setText(QStringLiteral("42"));
  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  // Nobody presses Refresh: the view reads again once the entry is in the database.
  ASSERT_TRUE(WaitFor([&] { return view->model().rowCount() == 1; }, std::chrono::seconds(60)));
  const joblog::Job& shown = view->model().JobAt(0);
  EXPECT_EQ(shown.operation, "save profile");
  EXPECT_EQ(shown.result, "ok");
  EXPECT_TRUE(ChangesText(shown).startsWith(QStringLiteral("filterTime: "))) << ChangesText(shown).toStdString();
  // The row shown is the same entry as the one in the database, matched by id.
  EXPECT_EQ(shown.id, LoggedJobs().at(0).id);
}

}  // namespace
}  // namespace naru::app
