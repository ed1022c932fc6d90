// The account of the window's writes against the simulated sensor: a fault at a group of a save
// (silence, refusal, answer cut after the write, the sensor gone) ends with a message, unsaved
// marks and a job log entry that all say what the sensor's memory holds.
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

#include "app/JobLogDialog.h"
#include "link/Codes.h"
#include "pages/CalibrationTablePage.h"
#include "pages/core/CalibrationTablePageIds.h"
#include "tests/support/ShortTimeLimits.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::AnswerPrompt;
using naru::test::RetypeInto;
using naru::test::WaitFor;

constexpr auto kLong = std::chrono::seconds(60);

enum class Fault { Silent, Refused, AnswerCut, Gone };

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::Silent: return "silent";
    case Fault::Refused: return "refused";
    case Fault::AnswerCut: return "answer cut";
    case Fault::Gone: return "sensor gone";
  }
  return "";
}

class WindowWriteAccountTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartSensor();
    customizeServices_ = [this](MainWindowServices& services) {
      services.link->sensor.SetTimeLimits(naru::test::kShortTimeLimits);
      services.jobLogged = [this](const joblog::Job& job) { jobs_.push_back(job); };
    };
  }

  pages::CCalibrationTablePage* Page() const { return window_->calibrationPage(); }

  /// A fresh sensor in ASCII-EXT (prefix and interval open), loaded, then three settings and a
  /// table point edited as the user does.
  void LoadAndEdit(int round) {
    sim_->ClearFaults();
    sim_->EditRecords([](RecordData& r) {
      r = sim::SimSensor::DefaultRecords();
      r.params.transmission.transmissionMode = 3;
    });
    LoadFromSensor();
    window_->sheet()->setCurrentWidget(Page());
    RetypeInto(Edit(IDC_FILTER_TIME), QString::number(40 + round));
    RetypeInto(Edit(IDC_MESSAGE_INTERVAL), QString::number(5 + round));
    RetypeInto(Edit(IDC_PREFIX), QStringLiteral("P%1>").arg(round));
    RetypeInto(Page()->Cell(pages::LitersCellId(2)), QString::number(20 + round));
    ASSERT_TRUE(window_->HasUnsavedEdits(UnsavedEdits::kForm));
    ASSERT_TRUE(window_->HasUnsavedEdits(UnsavedEdits::kTable));
  }

  /// The job's change of that setting, or null.
  static const joblog::Change* ChangeOf(const joblog::Job& job, const std::string& name) {
    const auto it =
        std::find_if(job.changes.begin(), job.changes.end(), [&](const joblog::Change& c) { return c.name == name; });
    return it == job.changes.end() ? nullptr : &*it;
  }

  /// Each edited setting's state in the job and the form's marks agree with the sensor's memory.
  void ExpectAccountMatchesTheSensor(const joblog::Job& job, int round, bool resolved) {
    const RecordData sensor = sim_->Records();
    struct Row {
      const char* name;
      bool onSensor;
    };
    const Row rows[] = {
        {"filterTime", sensor.params.transmission.filterTime == 40 + round},
        {"messageInterval", sensor.params.transmission.messageInterval == 5 + round},
        {"prefix", FieldText(sensor.params.prefix) == "P" + std::to_string(round) + ">"},
        {"point2", sensor.params.calib.points[1].liters == 20 + round},
    };
    bool formOnSensor = true;
    for (const Row& row : rows) {
      const joblog::Change* change = ChangeOf(job, row.name);
      ASSERT_NE(change, nullptr) << row.name;
      if (resolved || change->state != "unknown") {
        EXPECT_EQ(change->state, row.onSensor ? "written" : "not written") << row.name;
      }
      if (std::string(row.name) != "point2") formOnSensor = formOnSensor && row.onSensor;
    }
    if (resolved) {
      EXPECT_EQ(window_->HasUnsavedEdits(UnsavedEdits::kForm), !formOnSensor);
      EXPECT_EQ(window_->HasUnsavedEdits(UnsavedEdits::kTable), !rows[3].onSensor);
    }
  }

  /// The lines of the last message box.
  QStringList LastMessage() const { return messages_.shown.back().text.split(QLatin1Char('\n')); }

  std::vector<joblog::Job> jobs_;
};

TEST_F(WindowWriteAccountTest, ASaveCutAtAGroupSaysLogsAndMarksWhatTheSensorHolds) {
  struct Group {
    std::uint8_t fmt;
    const char* name;
    bool edited;  ///< the form changes it; else the sensor holds the sent value whatever happens
  };
  const Group groups[] = {{FMT_SET_FILTER_TIME, "filter time", true},
                          {FMT_SET_CALIB_TABLE, "calibration table", true},
                          {FMT_SET_TRANSMISSION_MODE, "transmission mode", false}};
  OpenConnected();
  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  int round = 0;
  for (const Fault fault : {Fault::Silent, Fault::Refused, Fault::AnswerCut, Fault::Gone}) {
    for (const Group& group : groups) {
      ++round;
      SCOPED_TRACE(std::string(FaultName(fault)) + " at " + group.name);
      LoadAndEdit(round);
      jobs_.clear();
      switch (fault) {
        case Fault::Silent: sim_->InjectFault(sim::MakeFault(sim::FaultKind::Silence, group.fmt, 100)); break;
        case Fault::Refused: sim_->InjectFault(sim::MakeFault(sim::FaultKind::Refuse, group.fmt, 100)); break;
        case Fault::AnswerCut: sim_->InjectFault(sim::MakeFault(sim::FaultKind::Truncate, group.fmt, 100)); break;
        case Fault::Gone: {
          // The write takes effect; its answer would come late, and the sensor goes first.
          sim::Fault late = sim::MakeFault(sim::FaultKind::Delay, group.fmt, 100);
          late.delay = std::chrono::seconds(2);
          sim_->InjectFault(late);
          break;
        }
      }
      sim_->ClearLog();
      const int before = messages_.Count(QStringLiteral("Save profile to device is done!"));
      const std::size_t shown = messages_.shown.size();
      window_->RunCommand(ID_SAVE_TO_SENSOR);
      if (fault == Fault::Gone) {
        ASSERT_TRUE(WaitFor([&] {
          const auto log = sim_->FrameLog();
          return std::any_of(log.begin(), log.end(), [&](const sim::LoggedFrame& f) { return f.fmt == group.fmt; });
        }));
        sim_->Stop();
      }
      ASSERT_TRUE(WaitFor([&] { return !jobs_.empty(); }, kLong));
      ASSERT_TRUE(WaitFor([&] { return messages_.shown.size() > shown; }, kLong));
      EXPECT_EQ(messages_.Count(QStringLiteral("Save profile to device is done!")), before);
      const QStringList lines = LastMessage();
      EXPECT_EQ(lines.front(), QStringLiteral("Save profile to device is failure!"));
      // The groups before the fault reached the sensor.
      EXPECT_EQ(lines.filter(QStringLiteral("Written: output settings, network address")).size(), 1)
          << lines.join(QLatin1Char('|')).toStdString();
      const joblog::Job job = jobs_.back();
      EXPECT_EQ(job.operation, "save profile");
      EXPECT_EQ(job.result, "partly written");
      switch (fault) {
        case Fault::Refused:
          EXPECT_TRUE(lines.contains(QStringLiteral("Refused by the sensor: %1 (status 1).").arg(group.name)))
              << lines.join(QLatin1Char('|')).toStdString();
          EXPECT_NE(job.error.find(std::string("Refused by the sensor: ") + group.name + " (status 1)."),
                    std::string::npos)
              << job.error;
          break;
        case Fault::AnswerCut:
          // Read back: the group whose answer was cut is on the sensor.
          EXPECT_TRUE(lines.filter(QStringLiteral("Written: ")).front().contains(QString::fromUtf8(group.name)))
              << lines.join(QLatin1Char('|')).toStdString();
          break;
        case Fault::Silent: {
          // Read back: a silenced write never took effect; a value the sensor already held is
          // on it all the same.
          const QString kind = group.edited ? QStringLiteral("Not written: ") : QStringLiteral("Written: ");
          ASSERT_EQ(lines.filter(kind).size(), 1) << lines.join(QLatin1Char('|')).toStdString();
          EXPECT_TRUE(lines.filter(kind).front().contains(QString::fromUtf8(group.name)))
              << lines.join(QLatin1Char('|')).toStdString();
          break;
        }
        case Fault::Gone: break;
      }
      EXPECT_FALSE(lines.filter(QStringLiteral("Unknown")).size() > 0 && fault != Fault::Gone)
          << lines.join(QLatin1Char('|')).toStdString();
      ExpectAccountMatchesTheSensor(job, round, fault != Fault::Gone);
      if (fault != Fault::Gone) {
        EXPECT_FALSE(window_->WriteUnresolved());
        continue;
      }

      // Gone: the group in flight stays unknown, and nothing is written until it is read back.
      EXPECT_TRUE(window_->WriteUnresolved());
      EXPECT_TRUE(lines.contains(
          QStringLiteral("Unknown (sent, but no answer came; the sensor may hold the old or the new value): %1.")
              .arg(group.name)))
          << lines.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(ChangeOf(job, group.fmt == FMT_SET_FILTER_TIME   ? "filterTime"
                              : group.fmt == FMT_SET_CALIB_TABLE ? "point2"
                                                                 : "prefix")
                    ->state,
                group.fmt == FMT_SET_TRANSMISSION_MODE ? "not written" : "unknown");
      const std::size_t refusedAt = messages_.shown.size();
      window_->RunCommand(ID_SAVE_TO_SENSOR);
      ASSERT_GT(messages_.shown.size(), refusedAt);
      EXPECT_TRUE(
          messages_.shown.back().text.contains(QStringLiteral("Nothing is written to it until it has been read back")))
          << messages_.shown.back().text.toStdString();
      // Back again (same serial): read back before anything else, logged, said.
      jobs_.clear();
      std::string error;
      ASSERT_TRUE(sim_->Start(&error)) << error;
      sim_->ClearFaults();
      ASSERT_TRUE(WaitFor([&] { return !window_->WriteUnresolved(); }, kLong));
      ASSERT_EQ(jobs_.size(), 1u);
      EXPECT_NE(jobs_.back().error.find("read back when the sensor answered again"), std::string::npos);
      EXPECT_TRUE(messages_.shown.back().text.contains(QStringLiteral("has been read back")));
      ExpectAccountMatchesTheSensor(jobs_.back(), round, true);
      // The Delay fault performed the write: it is on the sensor now.
      EXPECT_EQ(ChangeOf(jobs_.back(), group.fmt == FMT_SET_FILTER_TIME   ? "filterTime"
                                       : group.fmt == FMT_SET_CALIB_TABLE ? "point2"
                                                                          : "filterTime")
                    ->state,
                "written");
    }
  }
}

TEST_F(WindowWriteAccountTest, ASaveReadsBackAndATableWrittenButNotReadBackKeepsItsPoints) {
  OpenConnected();
  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  // A save that the sensor acknowledges and loses: the read back says so, and it stays unsaved.
  LoadAndEdit(1);
  sim_->InjectFault(sim::MakeFault(sim::FaultKind::Ignore, FMT_SET_FILTER_TIME));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return !jobs_.empty(); }, kLong));
  EXPECT_EQ(jobs_.back().result, "mismatch");
  EXPECT_EQ(LastMessage().front(), QStringLiteral("Save profile to device is done!"));
  EXPECT_TRUE(LastMessage().contains(QStringLiteral("Read back from the sensor otherwise than written: filter time.")));
  EXPECT_TRUE(window_->HasUnsavedEdits(UnsavedEdits::kForm));
  EXPECT_FALSE(window_->HasUnsavedEdits(UnsavedEdits::kTable));

  // The table alone, taken by the sensor, but its read back never comes.
  jobs_.clear();
  sim_->ClearFaults();
  RetypeInto(Page()->Cell(pages::LitersCellId(2)), QStringLiteral("20"));  // still rising
  sim::Fault noReadBack = sim::MakeFault(sim::FaultKind::Silence, FMT_GET_CALIB_TABLE, 3);
  noReadBack.skip = 1;  // the read before the write passes
  sim_->InjectFault(noReadBack);
  qobject_cast<QPushButton*>(Page()->Control(pages::IDC_WRITE_TABLE))->click();
  ASSERT_TRUE(WaitFor([&] { return !jobs_.empty(); }, kLong));
  const joblog::Job& job = jobs_.back();
  EXPECT_EQ(job.operation, "save calibration table");
  EXPECT_EQ(job.result, "ok");
  ASSERT_NE(ChangeOf(job, "point2"), nullptr);
  EXPECT_EQ(ChangeOf(job, "point2")->state, "written");
  EXPECT_EQ(ChangeOf(job, "point2")->newValue.substr(0, 5), "20 L ");
  EXPECT_EQ(sim_->Records().params.calib.points[1].liters, 20);
  EXPECT_FALSE(window_->HasUnsavedEdits(UnsavedEdits::kTable));
  EXPECT_EQ(LastMessage().front(), QStringLiteral("Write calibration table is done!"));

  // The next save's changes start from the table the sensor holds: the point is no change.
  jobs_.clear();
  sim_->ClearFaults();
  RetypeInto(Edit(IDC_ADDRESS), QStringLiteral("9"));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return !jobs_.empty(); }, kLong));
  EXPECT_EQ(ChangeOf(jobs_.back(), "point2"), nullptr);
  EXPECT_NE(ChangeOf(jobs_.back(), "address"), nullptr);
}

TEST_F(WindowWriteAccountTest, AWrongPasswordIsLoggedAsRefusedWithNoChanges) {
  OpenConnected();
  LoadAndEdit(1);
  // The sensor's password changed behind the window's back: the one it checked is refused.
  sim_->EditRecords([](RecordData& r) { SetFieldText(r.params.password, "11111111"); });
  auto prompt = AnswerPrompt(QStringLiteral("00000000"));
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return !jobs_.empty(); }, kLong));
  EXPECT_EQ(jobs_.back().result, "refused");
  EXPECT_TRUE(jobs_.back().changes.empty());
  EXPECT_EQ(LastMessage().front(), QStringLiteral("Save profile to device is failure!"));
  EXPECT_TRUE(LastMessage().filter(QStringLiteral("Refused by the sensor: the password (status")).size() == 1)
      << messages_.shown.back().text.toStdString();
  EXPECT_TRUE(window_->HasUnsavedEdits(UnsavedEdits::kForm));
  EXPECT_TRUE(window_->HasUnsavedEdits(UnsavedEdits::kTable));
}

TEST_F(WindowWriteAccountTest, ClosingDuringAWriteWaitsForItAndLogsIt) {
  OpenConnected();
  LoadFromSensor();  // the password it authorizes with
  // Set empty whose answer comes late: the window is closed while it runs.
  sim::Fault late = sim::MakeFault(sim::FaultKind::Delay, FMT_SET_EMPTY, 1);
  late.delay = std::chrono::milliseconds(300);
  sim_->InjectFault(late);
  sim_->ClearLog();
  window_->RunCommand(ID_SET_EMPTY);  // the scripted confirmation answers Yes
  ASSERT_TRUE(WaitFor([&] {
    const auto log = sim_->FrameLog();
    return std::any_of(log.begin(), log.end(), [](const sim::LoggedFrame& f) { return f.fmt == FMT_SET_EMPTY; });
  }));
  const std::size_t shown = messages_.shown.size();
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_EQ(jobs_.back().operation, "set empty");
  EXPECT_EQ(jobs_.back().result, "ok");
  EXPECT_EQ(messages_.shown.size(), shown) << "no box while closing";
}

}  // namespace
}  // namespace naru::app
