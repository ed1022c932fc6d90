// Whose sensor a recovery brought back, as the job log tells it.
#include <gtest/gtest.h>

#include "joblog/JobDatabase.h"
#include "joblog/RecoveredSensor.h"
#include "joblog/SensorJobs.h"
#include "tests/support/TempDir.h"

namespace naru::joblog {
namespace {

/// A firmware run's entry as FirmwareJob makes it.
Job FirmwareRun(std::string_view operation, std::string port, std::string serial, std::string_view result,
                bool leftInBootloader) {
  Job job;
  job.program = "naructl";
  job.operation = operation;
  job.port = std::move(port);
  job.serial = std::move(serial);
  job.result = result;
  // Only a result other than kResultOk gets an error text, so a successful run built here carries
  // none unless the bootloader marker below is added.
  if (result != kResultOk) job.error = "the sensor stopped answering during the update";
  // The marker goes after "; ", as FirmwareJob writes it. The cases below show it decides the
  // outcome: a failed update without it names no serial, and a stopped one with it does.
  if (leftInBootloader) job.error += "; " + std::string(kLeftInBootloader);
  return job;
}

// A successful save on a port; here it stands for any later job that met a sensor there, whether
// the same sensor or another.
Job Save(std::string port, std::string serial) {
  Job job;
  job.operation = kOpSaveProfile;
  job.port = std::move(port);
  job.serial = std::move(serial);
  job.result = kResultOk;
  return job;
}

TEST(SerialLeftInBootloader, OnlyTheNewestJobOnThePortCounts) {
  // Shared by most cases: an update on COM3 that lost its sensor and left it in the bootloader.
  const Job lostOn3 = FirmwareRun(kOpFirmwareUpdate, "COM3", "0000ABCD", kResultLost, true);
  // Each case gives a log, oldest job first, and the port asked about. The expected serial is
  // empty where nobody can be named.
  const struct {
    const char* name;
    std::vector<Job> jobs;
    std::string port;
    std::string serial;
  } cases[] = {
      {"an empty log", {}, "COM3", ""},
      {"the lost update on the port", {Save("COM3", "0000ABCD"), lostOn3}, "COM3", "0000ABCD"},
      {"a later job on another port does not matter", {lostOn3, Save("COM4", "11111111")}, "COM3", "0000ABCD"},
      {"another port's lost update", {lostOn3}, "COM4", ""},
      {"a later job met another sensor on the port", {lostOn3, Save("COM3", "11111111")}, "COM3", ""},
      {"recovered since",
       {lostOn3, FirmwareRun(kOpFirmwareRecovery, "COM3", "0000ABCD", kResultOk, false)},
       "COM3",
       ""},
      {"a failed recovery hands the sensor on",
       {lostOn3, FirmwareRun(kOpFirmwareRecovery, "COM3", "0000ABCD", kResultFailed, true)},
       "COM3",
       "0000ABCD"},
      {"a failure before the switch left the application running",
       {FirmwareRun(kOpFirmwareUpdate, "COM3", "0000ABCD", kResultFailed, false)},
       "COM3",
       ""},
      {"a stop in the bootloader",
       {FirmwareRun(kOpFirmwareUpdate, "COM3", "0000ABCD", kResultStopped, true)},
       "COM3",
       "0000ABCD"},
      {"no port asked for", {lostOn3}, "", ""},
  };
  // Each case runs on its own. Its name is printed with any failure, so one bad case does not hide
  // the rest.
  for (const auto& c : cases) EXPECT_EQ(SerialLeftInBootloader(c.jobs, c.port), c.serial) << c.name;
}

TEST(NameRecoveredSensor, ReadsTheLogOnDisk) {
  test::TempDir dir;
  const std::string path = dir.File("jobs.sqlite");
  Job recovery = FirmwareRun(kOpFirmwareRecovery, "COM3", "", kResultOk, false);
  NameRecoveredSensor(recovery, path);  // no log yet: nobody can tell
  EXPECT_EQ(recovery.serial, "");

  std::string error;
  // NameRecoveredSensor gets only the path, so the lost update must be stored on disk before the
  // second call can see it.
  auto db = JobDatabase::Open(path, true, error);
  ASSERT_TRUE(db) << error;
  Job lost = FirmwareRun(kOpFirmwareUpdate, "COM3", "0000ABCD", kResultLost, true);
  lost.time = "2026-01-01T10:00:00Z";
  ASSERT_TRUE(db->Insert(lost, error)) << error;
  // The same recovery job is used again; its empty serial is now filled from COM3's lost update.
  NameRecoveredSensor(recovery, path);
  EXPECT_EQ(recovery.serial, "0000ABCD");

  // An update (not a recovery), or a recovery that never found a bootloader, is left as it is.
  Job update = FirmwareRun(kOpFirmwareUpdate, "COM3", "", kResultFailed, false);
  NameRecoveredSensor(update, path);
  EXPECT_EQ(update.serial, "");
  // No port, as in the "no port asked for" case above, so there is nothing to look up.
  Job notFound = FirmwareRun(kOpFirmwareRecovery, "", "", kResultFailed, false);
  NameRecoveredSensor(notFound, path);
  EXPECT_EQ(notFound.serial, "");
}

}  // namespace
}  // namespace naru::joblog
