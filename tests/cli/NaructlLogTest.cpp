// naructl log run as a script would, on a job log filled beforehand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "joblog/JobDatabase.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnprivilegedScope.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// Filled by Run; exitCode stays -1 when the tool did not start or did not end within 60 s, so any
// check on it then fails. Standard error is kept whole, not split into lines.
struct LogRun {
  int exitCode = -1;
  std::vector<std::string> out;
  std::string err;
};

// SetUp fills a job log in a temporary data folder, and Run points the tool at that folder through
// XDG_DATA_HOME, so every test reads only these jobs.
class NaructlLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The tool finds the log at naru/jobs.sqlite under XDG_DATA_HOME, so this path must match what
    // Run passes.
    auto db = joblog::JobDatabase::Open(data_.path() + "/naru/jobs.sqlite", true, error);
    ASSERT_NE(db, nullptr) << error;
    // The id is 0 here; the log numbers the jobs 1, 2 and 3 in the order of the inserts below, and
    // the expected CSV and JSON rows rely on that order.
    joblog::Job save{0, "2024-05-01T10:00:00Z", "naru-configurator", "1A2B3C4D", "COM1", "save profile", "ok", "", {}};
    // The old value holds a comma, so the CSV row must quote it as "A,B".
    save.Changed("Sensor Configurations", "prefix", "A,B", "C", "not written");
    joblog::Job password{0,      "2024-05-02T08:30:00Z", "naructl", "0000ABCD",
                         "COM2", "save password",        "failed",  "Save new password to device failed",
                         {}};
    password.PasswordChanged();  // logged before states were kept: no state
    joblog::Job firmware{0, "2024-05-03T00:00:00Z", "naructl", "1A2B3C4D", "COM1", "firmware update", "ok", "", {}};
    // This change has no state: the text line then ends after the new value, and the state column
    // and JSON field stay empty.
    firmware.Changed("Firmware", "version", "2.10.7", "1.0.3");
    for (joblog::Job* job : {&save, &password, &firmware}) ASSERT_TRUE(db->Insert(*job, error)) << error;
  }

  // Puts the tool's path and "log" before the arguments and adds XDG_DATA_HOME to the caller's
  // entries; HOME is not set here.
  LogRun Run(std::vector<std::string> args, const std::string& dataHome, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {NARUCTL_PATH, "log"});
    env.push_back("XDG_DATA_HOME=" + dataHome);
    ChildProcess child(args, env);
    LogRun run;
    if (!child.started() || !child.Wait(60s)) return run;
    run.exitCode = child.exitCode();
    run.out = ChildProcess::Lines(child.out);
    run.err = child.err;
    return run;
  }
  // The usual case: the log that SetUp filled.
  LogRun Run(std::vector<std::string> args) { return Run(std::move(args), data_.path()); }

  test::TempDir data_;
};

TEST_F(NaructlLog, TextIsPrintedInTheTerminalsCharacterSetWithControlCharactersEscaped) {
  std::string error;
  auto db = joblog::JobDatabase::Open(data_.path() + "/naru/jobs.sqlite", true, error);
  ASSERT_NE(db, nullptr) << error;
  joblog::Job save{0, "2024-06-01T10:00:00Z", "naructl", "0BADCAFE", "COM4", "save profile", "ok", "", {}};
  // The values mix letters beyond ASCII with control bytes, so each locale case below shows how
  // the tool escapes them.
  save.Changed("Sensor Configurations", "prefix", "\xc3\x9c\x1b[2J", "\xe2\x82\xac\xc2\x9b", "written");
  ASSERT_TRUE(db->Insert(save, error)) << error;
  // Closes the test's own handle on the database before the tool is started.
  db.reset();
  const struct {
    const char* locale;
    const char* change;
  } cases[] = {
      // UTF-8: the letters as they are; ESC, the C1 control U+009B and backslashes never raw.
      {"LC_ALL=C.UTF-8", "  Sensor Configurations / prefix: \xc3\x9c\\x1b[2J -> \xe2\x82\xac\\xc2\\x9b [written]"},
      // Another character set: every byte beyond ASCII as \xNN.
      {"LC_ALL=C", "  Sensor Configurations / prefix: \\xc3\\x9c\\x1b[2J -> \\xe2\\x82\\xac\\xc2\\x9b [written]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The serial filter leaves this job alone: out[0] is its heading and out[1] its one change.
    const LogRun run = Run({"--serial", "0BADCAFE"}, data_.path(), {c.locale});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out.size(), 2u);
    EXPECT_EQ(run.out[1], c.change);
  }
}

// One CSV row per change, repeating the job's fields. The password job shows as group Password,
// name password, new value "changed". Serial filters ignore case, and "abcd" matches 0000ABCD.
// --since with 08:30:01 drops the 08:30:00 job and leaves only the header.
TEST_F(NaructlLog, CsvAndJsonWithTheFilters) {
  const std::string saveRow =
      "1,2024-05-01T10:00:00Z,naru-configurator,1A2B3C4D,COM1,save profile,ok,,Sensor Configurations,prefix,\"A,B\",C,"
      "not written";
  const std::string passwordRow =
      "2,2024-05-02T08:30:00Z,naructl,0000ABCD,COM2,save password,failed,Save new password to device failed,"
      "Password,password,,changed,";
  const std::string firmwareRow =
      "3,2024-05-03T00:00:00Z,naructl,1A2B3C4D,COM1,firmware update,ok,,Firmware,version,2.10.7,1.0.3,";
  const std::string header = "id,time,program,serial,port,operation,result,error,group,name,old,new,state";
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--csv"}, {header, saveRow, passwordRow, firmwareRow}},
      {{"--csv", "--serial", "1a2b3c4d"}, {header, saveRow, firmwareRow}},
      {{"--csv", "--serial=abcd"}, {header, passwordRow}},
      {{"--csv", "--since", "2024-05-02"}, {header, passwordRow, firmwareRow}},
      {{"--csv", "--since", "2024-05-02T08:30:01", "--serial", "0000ABCD"}, {header}},
      {{"--json", "--since", "2024-05-03"},
       {"{\"id\":3,\"time\":\"2024-05-03T00:00:00Z\",\"program\":\"naructl\",\"serial\":\"1A2B3C4D\",\"port\":\"COM1\","
        "\"operation\":\"firmware update\",\"result\":\"ok\",\"error\":\"\",\"changes\":[{\"group\":\"Firmware\","
        "\"name\":\"version\",\"old\":\"2.10.7\",\"new\":\"1.0.3\",\"state\":\"\"}]}"}},
      {{"--json", "--serial", "1a2b3c4d", "--since", "2024-05-01T10:00:00"},
       {"{\"id\":1,\"time\":\"2024-05-01T10:00:00Z\",\"program\":\"naru-configurator\",\"serial\":\"1A2B3C4D\","
        "\"port\":\"COM1\",\"operation\":\"save profile\",\"result\":\"ok\",\"error\":\"\",\"changes\":[{\"group\":"
        "\"Sensor Configurations\",\"name\":\"prefix\",\"old\":\"A,B\",\"new\":\"C\",\"state\":\"not written\"}]}",
        "{\"id\":3,\"time\":\"2024-05-03T00:00:00Z\",\"program\":\"naructl\",\"serial\":\"1A2B3C4D\",\"port\":\"COM1\","
        "\"operation\":\"firmware update\",\"result\":\"ok\",\"error\":\"\",\"changes\":[{\"group\":\"Firmware\","
        "\"name\":\"version\",\"old\":\"2.10.7\",\"new\":\"1.0.3\",\"state\":\"\"}]}"}},
      {{"--serial", "1A2B3C4D", "--since", "2024-05-01"},
       {"#1 2024-05-01T10:00:00Z save profile on 1A2B3C4D (COM1) by naru-configurator: ok",
        "  Sensor Configurations / prefix: A,B -> C [not written]",
        "#3 2024-05-03T00:00:00Z firmware update on 1A2B3C4D (COM1) by naructl: ok",
        "  Firmware / version: 2.10.7 -> 1.0.3"}},
      {{"--serial", "0000ABCD"},
       {"#2 2024-05-02T08:30:00Z save password on 0000ABCD (COM2) by naructl: failed (Save new password to device "
        "failed)",
        "  password changed"}},
  };
  // The arguments are joined into the trace so that a failure names its case.
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const LogRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.lines);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(NaructlLog, AUserWhoMayOnlyReadTheLogReadsIt) {
  // The log and its folder are someone else's (root's, when the suite runs as root) and may only
  // be read: naructl can write, create or lock nothing there.
  const std::string folder = data_.path() + "/naru";
  const std::string log = folder + "/jobs.sqlite";
  // The log's folder goes to the ordinary user, and the log and its folder are then made read-only
  // for everyone.
  test::UnprivilegedScope::GiveToOrdinaryUser(data_.path());
  ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // Listing the folder and taking the file's size before the run shows afterwards whether the tool
  // created a journal or lock file, or wrote to the log.
  std::set<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) before.insert(entry.path().filename());
  const auto size = std::filesystem::file_size(log);

  std::vector<std::string> args = {NARUCTL_PATH, "log", "--csv"};
  // Builds the command that runs the tool as the ordinary user; HOME and XDG_DATA_HOME are added
  // to its environment.
  const auto command = test::UnprivilegedScope::AsOrdinaryUser(args, data_.path());
  std::vector<std::string> env = command.env;
  env.insert(env.end(), {"XDG_DATA_HOME=" + data_.path(), "HOME=" + data_.path()});
  ChildProcess child(command.argv, env);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait(60s));
  EXPECT_EQ(child.exitCode(), 0) << child.err;
  EXPECT_EQ(child.err, "");
  EXPECT_EQ(ChildProcess::Lines(child.out).size(), 4u) << child.out;  // the header and a row per change

  std::set<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) after.insert(entry.path().filename());
  EXPECT_EQ(after, before);
  EXPECT_EQ(std::filesystem::file_size(log), size);
  // Mode 0555 forbids removing entries from the folder; 0755 allows it again so that the folder
  // can be cleaned up.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

// A date that does not exist, a serial of nine characters, --csv together with --json, and a stray
// word each exit with 2 and print nothing on standard output.
TEST_F(NaructlLog, BadFiltersAreUsageErrorsAndNoLogIsNoJob) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--since", "2024-02-30"}, {"--serial", "12345678X"}, {"--csv", "--json"}, {"extra"}}) {
    const LogRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.front();
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(run.err.starts_with("naructl: ")) << run.err;
  }
  // A data folder with no log at all is no error: the tool exits with 0, prints the CSV header and
  // writes a note on standard error.
  test::TempDir empty;
  const LogRun run = Run({"--csv"}, empty.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.size(), 1u);  // the header alone
  EXPECT_NE(run.err.find("no job has been logged yet"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace naru
