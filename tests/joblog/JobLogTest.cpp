// The writer thread of the job log: appends that never wait for the database, several writers
// on one file, and entries that survive a killed process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>
#include <vector>

#include "joblog/JobDatabase.h"
#include "joblog/JobLog.h"
#include "tests/joblog/JobLogTestSupport.h"
#include "tests/support/TempDir.h"
#ifndef _WIN32
#include "tests/support/ChildProcess.h"
#endif

namespace naru::joblog {
namespace {

using namespace std::chrono_literals;

Job NumberedJob(const std::string& serial) {
  Job job;
  job.program = "test";
  job.serial = serial;
  job.port = "COM1";
  job.operation = std::string(kOpSaveProfile);
  job.result = std::string(kResultOk);
  for (int i = 0; i < 3; ++i) job.Changed("Sensor Configurations", "value" + std::to_string(i), "old", "new");
  return job;
}

std::vector<Job> ReadAll(const std::string& path) {
  std::string error;
  std::vector<Job> jobs;
  auto db = JobDatabase::Open(path, false, error);
  EXPECT_NE(db, nullptr) << error;
  if (db) {
    EXPECT_TRUE(db->Query({}, jobs, error)) << error;
  }
  return jobs;
}

/// Every job has its three changes, in order: no job was written in part.
void ExpectWholeJobs(const std::vector<Job>& jobs) {
  for (const Job& job : jobs) {
    ASSERT_EQ(job.changes.size(), 3u) << job.serial;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job.changes[static_cast<std::size_t>(i)].name, "value" + std::to_string(i));
  }
}

class JobLogTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = dir_.path() + "/naru/jobs.sqlite";
};

TEST_F(JobLogTest, SeveralLogsAndThreadsOnOneFileLoseNoEntry) {
  // Each log is its own connection, as the window and naructl processes are.
  constexpr int kLogs = 4, kThreadsPerLog = 2, kJobsPerThread = 25;
  std::atomic<int> failures{0};
  {
    std::vector<std::unique_ptr<JobLog>> logs;
    for (int l = 0; l < kLogs; ++l)
      logs.push_back(std::make_unique<JobLog>(path_, [&failures](const Job&, const std::string&) { ++failures; }));
    std::vector<std::thread> threads;
    for (int l = 0; l < kLogs; ++l)
      for (int t = 0; t < kThreadsPerLog; ++t)
        threads.emplace_back([&, l, t] {
          for (int j = 0; j < kJobsPerThread; ++j)
            logs[static_cast<std::size_t>(l)]->Append(
                NumberedJob(std::to_string(l) + "-" + std::to_string(t) + "-" + std::to_string(j)));
        });
    for (std::thread& thread : threads) thread.join();
    for (auto& log : logs) EXPECT_TRUE(log->Flush());
  }
  EXPECT_EQ(failures.load(), 0);
  const std::vector<Job> jobs = ReadAll(path_);
  ASSERT_EQ(jobs.size(), std::size_t{kLogs * kThreadsPerLog * kJobsPerThread});
  ExpectWholeJobs(jobs);
  std::set<std::string> serials;
  for (const Job& job : jobs) serials.insert(job.serial);
  EXPECT_EQ(serials.size(), jobs.size());
}

TEST_F(JobLogTest, AppendReturnsWhileAnotherWriterHoldsTheDatabase) {
  {
    JobLog create(path_);
    ASSERT_TRUE(create.WaitFor(create.Append(NumberedJob("first"))));
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  std::string failed;
  JobLog log(path_, [&failed](const Job&, const std::string& error) { failed = error; });
  log.Append(NumberedJob("second"));  // returns at once: the writer thread waits for the lock
  EXPECT_EQ(test::QueryText(path_, "SELECT count(*) FROM job"), "1");

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_TRUE(log.Flush()) << failed;
  EXPECT_EQ(test::QueryText(path_, "SELECT group_concat(serial, ',') FROM job"), "first,second");
}

TEST_F(JobLogTest, AJobThatCannotBeWrittenIsReportedNotLostSilently) {
  // The log's folder is a file: nothing can be created there.
  ASSERT_TRUE(test::ExecSql(dir_.path() + "/naru", "CREATE TABLE t(x)"));
  std::string failed;
  JobLog log(path_, [&failed](const Job& job, const std::string& error) { failed = job.serial + ": " + error; });
  EXPECT_FALSE(log.WaitFor(log.Append(NumberedJob("lost"))));
  EXPECT_FALSE(log.Flush());
  EXPECT_TRUE(failed.starts_with("lost: ")) << failed;
}

#ifndef _WIN32
// The writer is a child process that the test kills (POSIX processes and signals).
TEST_F(JobLogTest, EveryJobReportedBeforeAKillIsInTheLogWhole) {
  test::ChildProcess child({JOBLOG_CHILD_PATH, path_});
  ASSERT_TRUE(child.started());
  const auto reported = [&] { return test::ChildProcess::Lines(child.out).size(); };
  ASSERT_TRUE(child.ReadUntil([&] { return reported() >= 20; }, 60s)) << child.err;
  child.Signal(SIGKILL);
  ASSERT_TRUE(child.Wait(60s));
  EXPECT_FALSE(child.exitedNormally());

  const std::size_t last = reported();
  const std::vector<Job> jobs = ReadAll(path_);
  ASSERT_GE(jobs.size(), last);  // the one being written when killed may be there too
  ASSERT_LE(jobs.size(), last + 1);
  for (std::size_t n = 1; n <= last; ++n) EXPECT_EQ(jobs[n - 1].serial, SerialText(static_cast<std::uint32_t>(n)));
  ExpectWholeJobs(jobs);
  EXPECT_EQ(test::QueryText(path_, "PRAGMA integrity_check"), "ok");
}
#endif

}  // namespace
}  // namespace naru::joblog
