// The job log's database: schema, the round trip of a job, filters, and the texts of its exports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <vector>

#include "joblog/JobDatabase.h"
#include "joblog/JobExport.h"
#include "tests/joblog/JobLogTestSupport.h"
#include "tests/support/TempDir.h"
#ifndef _WIN32
#include "tests/support/UnprivilegedScope.h"
#endif

namespace naru::joblog {
namespace {

// Builds a job with the program "naructl", the port "COM3" and result kResultOk already set, so
// each test gives only the time, serial and operation. Tests then change only what their case
// needs, and the jobs they read back must equal these values field for field.
Job MakeJob(std::string time, std::string serial, std::string operation) {
  Job job;
  job.time = std::move(time);
  job.program = "naructl";
  job.serial = std::move(serial);
  job.port = "COM3";
  job.operation = std::move(operation);
  job.result = kResultOk;
  return job;
}

// Each test gets a fresh temporary directory. The log sits two folders below it, so an open that
// may create must also make the missing folders.
class JobDatabaseTest : public ::testing::Test {
 protected:
  // Opens path_ with creation allowed. A failure is reported through a non-fatal EXPECT, so the
  // caller still gets the null pointer and can ASSERT on it itself.
  std::unique_ptr<JobDatabase> OpenNew() {
    std::string error;
    auto db = JobDatabase::Open(path_, true, error);
    EXPECT_NE(db, nullptr) << error;
    return db;
  }
  // With the default empty filter, every job in the log is returned. A failed query is reported
  // but does not stop the test; whatever was gathered is returned.
  std::vector<Job> Query(JobDatabase& db, const JobFilter& filter = {}) {
    std::vector<Job> jobs;
    std::string error;
    EXPECT_TRUE(db.Query(filter, jobs, error)) << error;
    return jobs;
  }

  test::TempDir dir_;
  // This works only because dir_ is declared before path_: members are initialised in declaration
  // order, so dir_.path() already exists here.
  std::string path_ = dir_.path() + "/data/naru/jobs.sqlite";
};

TEST_F(JobDatabaseTest, ANewDatabaseHasTheSchemaWalAndAPrivateFolder) {
  ASSERT_NE(OpenNew(), nullptr);
  // A new file is stamped with the current schema version in SQLite's user_version.
  EXPECT_EQ(test::QueryText(path_, "PRAGMA user_version"), std::to_string(JobDatabase::kSchemaVersion));
  EXPECT_EQ(test::QueryText(path_, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(test::QueryText(path_, "SELECT group_concat(name, ',') FROM pragma_table_info('job')"),
            "id,time,program,serial,port,operation,result,error");
  EXPECT_EQ(test::QueryText(path_, "SELECT group_concat(name, ',') FROM pragma_table_info('job_change')"),
            "job_id,seq,grp,name,old,new,state");
#ifndef _WIN32
  // POSIX modes; Windows has no mode bits for folders.
  struct stat folder {};
  // Folder mode bits masked with 0777 keep only the permissions. 0700 means only the owner may
  // list, enter or write the folder.
  ASSERT_EQ(::stat((dir_.path() + "/data/naru").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
#endif
  // Opened again, nothing is migrated twice.
  ASSERT_NE(OpenNew(), nullptr);
  // A second open of an up-to-date file leaves the version as it was.
  EXPECT_EQ(test::QueryText(path_, "PRAGMA user_version"), std::to_string(JobDatabase::kSchemaVersion));
}

TEST_F(JobDatabaseTest, ADatabaseOfANewerProgramIsRefusedAndLeftAlone) {
  // Version 99 is above any version this program writes. The single-column job table would not fit
  // its queries either.
  ASSERT_TRUE(test::ExecSql(dir_.path() + "/newer.sqlite",
                            "CREATE TABLE job(x); INSERT INTO job VALUES(1); PRAGMA user_version=99;"));
  std::string error;
  // The open fails with a message that mentions "newer", and the file's version and its one row
  // are left unchanged.
  EXPECT_EQ(JobDatabase::Open(dir_.path() + "/newer.sqlite", true, error), nullptr);
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
  EXPECT_EQ(test::QueryText(dir_.path() + "/newer.sqlite", "PRAGMA user_version"), "99");
  EXPECT_EQ(test::QueryText(dir_.path() + "/newer.sqlite", "SELECT count(*) FROM job"), "1");
}

TEST_F(JobDatabaseTest, AMissingFileIsNotCreatedForReading) {
  std::string error;
  // Passing false means the file may not be created, so a missing path yields null and a non-empty
  // error.
  EXPECT_EQ(JobDatabase::Open(path_, false, error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(JobDatabaseTest, AJobComesBackWithItsChangesInOrder) {
  Job job = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", std::string(kOpSaveProfile));
  // The value holds UTF-8 bytes, quotes and a newline, to show they are stored and read back byte
  // for byte. The first change has no state until it is set to "written" below, while the others
  // carry "unknown" and "not written".
  job.Changed("Sensor Configurations", "prefix", "",
              "M\xE1\xBB\xA9"
              "c, \"x\"\n")
      .Changed("Sensor Configurations", "filterTime", "60", "42", "unknown")
      .Changed("Sensor Configurations", "extra", "00 00 00", "01 00 00", "not written")
      .PasswordChanged();
  job.changes.front().state = "written";
  job.result = kResultPartlyWritten;
  job.error = "Save profile to device failed";
  {
    auto db = OpenNew();
    std::string error;
    ASSERT_TRUE(db->Insert(job, error)) << error;
    // Insert gives the job the id of its new row, and the first row of a new file is 1. The
    // comparison below therefore includes the id.
    EXPECT_EQ(job.id, 1);
  }
  // The first connection was closed when its scope ended, before this one opened.
  auto db = OpenNew();  // a new connection sees what the first committed
  const std::vector<Job> jobs = Query(*db);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], job);
}

TEST_F(JobDatabaseTest, ADatabaseOfThePreviousSchemaIsMigratedAndItsRowsKeepAnEmptyState) {
  // The first schema as it was released, with a job logged in it.
  std::filesystem::create_directories(dir_.path() + "/data/naru");
  // The file is built by hand at user_version 1, and its job_change table has no state column.
  ASSERT_TRUE(test::ExecSql(path_,
                            "CREATE TABLE job(id INTEGER PRIMARY KEY, time TEXT NOT NULL, program TEXT NOT NULL,"
                            "  serial TEXT NOT NULL, port TEXT NOT NULL, operation TEXT NOT NULL,"
                            "  result TEXT NOT NULL, error TEXT NOT NULL);"
                            "CREATE INDEX job_by_time ON job(time);"
                            "CREATE INDEX job_by_serial ON job(serial COLLATE NOCASE, time);"
                            "CREATE TABLE job_change(job_id INTEGER NOT NULL REFERENCES job(id),"
                            "  seq INTEGER NOT NULL, grp TEXT NOT NULL, name TEXT NOT NULL, old TEXT NOT NULL,"
                            "  new TEXT NOT NULL, PRIMARY KEY(job_id, seq));"
                            "INSERT INTO job VALUES(1, '2024-05-01T10:00:00Z', 'naructl', '1A2B3C4D', 'COM3',"
                            "  'save profile', 'ok', '');"
                            "INSERT INTO job_change VALUES(1, 0, 'Sensor Configurations', 'filterTime', '60', '42');"
                            "INSERT INTO job_change VALUES(1, 1, 'Password', 'password', '', 'changed');"
                            "PRAGMA user_version=1;"));
  Job old = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", std::string(kOpSaveProfile));
  old.id = 1;
  // Changed with four arguments leaves the state empty. The comparison below relies on
  // PasswordChanged producing the same change as the hand-made row Password/password/""/changed.
  old.Changed("Sensor Configurations", "filterTime", "60", "42").PasswordChanged();

  auto db = OpenNew();
  ASSERT_NE(db, nullptr);
  // Opening with creation allowed migrates the file from version 1 to 2 and adds state as the last
  // column.
  EXPECT_EQ(test::QueryText(path_, "PRAGMA user_version"), "2");
  EXPECT_EQ(test::QueryText(path_, "SELECT group_concat(name, ',') FROM pragma_table_info('job_change')"),
            "job_id,seq,grp,name,old,new,state");
  // Rows from before the migration hold NULL in state, not an empty string. They still read back
  // as empty states.
  EXPECT_EQ(test::QueryText(path_, "SELECT count(*) FROM job_change WHERE state IS NULL"), "2");

  Job next = MakeJob("2024-05-02T10:00:00Z", "1A2B3C4D", std::string(kOpSaveProfile));
  next.Changed("Sensor Configurations", "prefix", "A", "B", "not written");
  next.result = kResultFailed;
  std::string error;
  ASSERT_TRUE(db->Insert(next, error)) << error;
  // The job from the old file comes first and the new one second. That order is both insertion
  // order and time order here.
  EXPECT_EQ(Query(*db), (std::vector<Job>{old, next}));
}

TEST_F(JobDatabaseTest, ADatabaseOfThePreviousSchemaReadsAsItIsWithEmptyStates) {
  // What a reader that does not migrate finds: the file one schema step older, left as it is.
  auto db = OpenNew();
  ASSERT_NE(db, nullptr);
  Job job = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", std::string(kOpSaveProfile));
  job.Changed("Sensor Configurations", "filterTime", "60", "42", "written");
  std::string error;
  ASSERT_TRUE(db->Insert(job, error)) << error;
  // A second connection drops the state column and sets the version back to 1 while db is still
  // open. The same connection must then read the older layout without migrating it again.
  ASSERT_TRUE(test::ExecSql(path_, "ALTER TABLE job_change DROP COLUMN state; PRAGMA user_version=1;"));
  // The column no longer exists, so the expected state is empty.
  job.changes.front().state.clear();
  EXPECT_EQ(Query(*db), std::vector<Job>{job});
}

TEST_F(JobDatabaseTest, FiltersSelectBySerialAndTime) {
  auto db = OpenNew();
  std::string error;
  // Each job's one-letter operation names it, so a query's result can be written as a string such
  // as "ac".
  for (Job job : {MakeJob("2024-05-01T09:59:59Z", "1A2B3C4D", "a"), MakeJob("2024-05-01T10:00:00Z", "0000ABCD", "b"),
                  MakeJob("2024-05-02T00:00:00Z", "1A2B3C4D", "c")})
    ASSERT_TRUE(db->Insert(job, error)) << error;
  // Each case gives serial first and since second. An empty text leaves that field unfiltered.
  const struct {
    const char* serial;
    const char* since;
    const char* operations;
  } cases[] = {
      {"", "", "abc"},
      {"1A2B3C4D", "", "ac"},
      {"1a2b3c4d", "", "ac"},  // as typed in either case
      {"0000ABCD", "", "b"},
      {"", "2024-05-01T10:00:00Z", "bc"},  // inclusive
      {"", "2024-05-02T00:00:01Z", ""},
      {"1A2B3C4D", "2024-05-01T10:00:00Z", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.serial) + " since " + c.since);
    std::string operations;
    // The operations are joined in the order the query returns them, so the expected strings also
    // check that order.
    for (const Job& job : Query(*db, {c.serial, c.since})) operations += job.operation;
    EXPECT_EQ(operations, c.operations);
  }
}

/// What a reader must not change in the log's folder: the names in it, and the bytes of every
/// file but the WAL index (-shm), which readers share with writers as memory and write their
/// read marks into.
struct FolderState {
  // Maps each file name in the folder to its contents. A file that appears, such as a new -wal,
  // changes the set of keys even when it is empty.
  std::map<std::string, std::string> files;
  // The defaulted equality compares the whole map: the same names, and for each the same bytes.
  bool operator==(const FolderState&) const = default;
};

FolderState StateOf(const std::string& folder) {
  FolderState state;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    // Only the -shm file gets empty content here, so only its presence counts. Every other file is
    // read whole in binary mode.
    state.files[name] = name.ends_with("-shm") ? std::string() : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return state;
}

// googletest prints a FolderState with this in failure messages. It shows each name and size
// rather than raw bytes.
void PrintTo(const FolderState& state, std::ostream* out) {
  for (const auto& [name, bytes] : state.files) *out << name << " (" << bytes.size() << " bytes) ";
}

TEST_F(JobDatabaseTest, AReaderChangesNothingAndTakesNoWriteLock) {
  Job job = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", std::string(kOpSaveProfile));
  job.Changed("Sensor Configurations", "filterTime", "60", "42");
  {
    auto db = OpenNew();
    std::string error;
    ASSERT_TRUE(db->Insert(job, error)) << error;
  }
  const std::string folder = dir_.path() + "/data/naru";
  const auto before = StateOf(folder);
  std::string error;
  auto reader = JobDatabase::OpenReadOnly(path_, error);
  ASSERT_NE(reader, nullptr) << error;
  // A writer goes on while the reader is open: the reader holds no lock that stops it.
  Job later = MakeJob("2024-05-02T10:00:00Z", "1A2B3C4D", "b");
  // The temporary writer is destroyed at the end of this statement, after its insert has
  // committed.
  ASSERT_TRUE(OpenNew()->Insert(later, error)) << error;
  // The still-open reader sees the row the writer committed after the reader was opened.
  EXPECT_EQ(Query(*reader), (std::vector<Job>{job, later}));
  Job refused = MakeJob("2024-05-03T10:00:00Z", "1A2B3C4D", "c");
  // An insert through a read-only connection fails.
  EXPECT_FALSE(reader->Insert(refused, error));
  reader.reset();
  // Only the writer changed the file; the reader's own open and read leave it byte for byte.
  const auto afterWriter = StateOf(folder);
  // The writer must have changed the folder. Otherwise the equality check below would prove
  // nothing about the reader.
  ASSERT_NE(afterWriter, before);
  reader = JobDatabase::OpenReadOnly(path_, error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(Query(*reader).size(), 2u);
  reader.reset();
  // A fresh open, a read and a close by the reader leave the names and bytes exactly as the writer
  // left them.
  EXPECT_EQ(StateOf(folder), afterWriter);

  // A newer program's log stays refused, and untouched.
  const std::string newer = dir_.path() + "/newer.sqlite";
  ASSERT_TRUE(test::ExecSql(newer, "CREATE TABLE job(x); INSERT INTO job VALUES(1); PRAGMA user_version=99;"));
  EXPECT_EQ(JobDatabase::OpenReadOnly(newer, error), nullptr);
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
  EXPECT_EQ(test::QueryText(newer, "PRAGMA user_version"), "99");
  // A missing file is not created.
  EXPECT_EQ(JobDatabase::OpenReadOnly(dir_.path() + "/missing.sqlite", error), nullptr);
  // Unlike the writer's open, a read-only open of a missing path leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/missing.sqlite"));
}

#ifndef _WIN32
// POSIX users and file modes.
TEST_F(JobDatabaseTest, AnUnprivilegedUserReadsALogTheyMayOnlyRead) {
  // The log and its folder belong to someone else (root, when the suite runs as root): the
  // reader may read both and write neither, so it can create no file beside the log.
  test::UnprivilegedScope::GiveToOrdinaryUser(dir_.path());
  const std::string folder = dir_.path() + "/shared";
  // The database goes in its own subfolder, so only that folder's mode is narrowed below.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  path_ = folder + "/jobs.sqlite";
  Job job = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", std::string(kOpSaveProfile));
  job.PasswordChanged();
  {
    auto db = OpenNew();
    std::string error;
    ASSERT_TRUE(db->Insert(job, error)) << error;
  }
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  // With the file at 0444 and the folder at 0555, the file can only be read and the folder can
  // only be listed and entered.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string modeZero = dir_.path() + "/mode-zero";
  std::ofstream(modeZero) << "x";
  // A file with mode zero is handed to CannotActAsOrdinaryUser. A non-empty result is the reason
  // the test is skipped.
  ASSERT_EQ(::chmod(modeZero.c_str(), 0), 0);
  const auto before = StateOf(folder);
  {
    const test::UnprivilegedScope user;
    if (const std::string why = user.CannotActAsOrdinaryUser(modeZero); !why.empty()) {
      ::chmod(folder.c_str(), 0755);
      GTEST_SKIP() << why;
    }
    // euidaccess checks the effective user, so these checks describe the user the scope acts as.
    ASSERT_EQ(::euidaccess(path_.c_str(), R_OK), 0);
    ASSERT_EQ(::euidaccess(folder.c_str(), W_OK), -1)
        << "the folder must not be writable for the test to mean anything";
    std::string error;
    // What the tools did before: a writer's open, which this user cannot have.
    EXPECT_EQ(JobDatabase::Open(path_, false, error), nullptr);
    auto reader = JobDatabase::OpenReadOnly(path_, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(Query(*reader), std::vector<Job>{job});
  }
  // Back as the original user, the folder is byte for byte as it was, and no -wal or -shm file was
  // created.
  EXPECT_EQ(StateOf(folder), before);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}
#endif

// Three files, each opened only for reading: version 1, an unversioned file with fewer columns,
// and an empty file with no tables.
TEST_F(JobDatabaseTest, AnOlderSchemaIsReadAsItIsWithTheColumnsItLacksEmpty) {
  // The schema of the first release, as its files hold it, with one job and one change.
  const char* kFirstRelease =
      "CREATE TABLE job(id INTEGER PRIMARY KEY, time TEXT NOT NULL, program TEXT NOT NULL, serial TEXT NOT NULL,"
      "  port TEXT NOT NULL, operation TEXT NOT NULL, result TEXT NOT NULL, error TEXT NOT NULL);"
      "CREATE INDEX job_by_time ON job(time);"
      "CREATE INDEX job_by_serial ON job(serial COLLATE NOCASE, time);"
      "CREATE TABLE job_change(job_id INTEGER NOT NULL REFERENCES job(id), seq INTEGER NOT NULL,"
      "  grp TEXT NOT NULL, name TEXT NOT NULL, old TEXT NOT NULL, new TEXT NOT NULL, PRIMARY KEY(job_id, seq));"
      "INSERT INTO job VALUES(1, '2024-05-01T10:00:00Z', 'naructl', '1A2B3C4D', 'COM3', 'op', 'failed', 'why');"
      "INSERT INTO job_change VALUES(1, 0, 'Sensor Configurations', 'filterTime', '60', '42');"
      "PRAGMA user_version=1;";
  // Made before the schema had a version: fewer columns, and no table of changes at all.
  const char* kUnversioned =
      "CREATE TABLE job(id INTEGER PRIMARY KEY, time TEXT, program TEXT, serial TEXT, port TEXT, operation TEXT,"
      "  result TEXT);"
      "INSERT INTO job VALUES(1, '2024-05-01T10:00:00Z', 'naructl', '1A2B3C4D', 'COM3', 'op', 'failed');";
  Job full = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", "op");
  full.id = 1;
  full.result = "failed";
  full.error = "why";
  full.Changed("Sensor Configurations", "filterTime", "60", "42");
  Job lacking = full;
  // The unversioned file has no error column and no table of changes, so both read as empty.
  lacking.error.clear();
  lacking.changes.clear();
  const struct {
    const char* name;
    const char* sql;
    std::vector<Job> jobs;
  } cases[] = {
      {"first release", kFirstRelease, {full}},
      {"no version, fewer columns", kUnversioned, {lacking}},
      {"no version, no tables", "PRAGMA user_version=0;", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so StateOf sees only that case's files.
    const std::string folder = dir_.path() + "/" + c.name;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "/jobs.sqlite";
    ASSERT_TRUE(test::ExecSql(path, c.sql));
    const auto before = StateOf(folder);
    std::string error;
    auto reader = JobDatabase::OpenReadOnly(path, error);
    ASSERT_NE(reader, nullptr) << error;
    EXPECT_EQ(Query(*reader), c.jobs);
    reader.reset();
    // The file was opened only for reading, so no migration may have touched it.
    EXPECT_EQ(StateOf(folder), before) << "no step of the schema ran";
  }
}

// Example: "2024-05-01" reads as midnight UTC with a trailing Z added. 2024-02-29 is accepted
// while 2023-02-29 is not, and the hour 24, unpadded fields and a space instead of T are refused.
TEST(JobTexts, DatesAndSerialsAreReadStrictly) {
  const struct {
    const char* text;
    std::optional<std::string> time;
  } times[] = {
      {"2024-05-01", "2024-05-01T00:00:00Z"},
      {"2024-05-01T13:04:05", "2024-05-01T13:04:05Z"},
      {"2024-05-01T13:04:05Z", "2024-05-01T13:04:05Z"},
      {"2024-02-29", "2024-02-29T00:00:00Z"},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-05-01T24:00:00", std::nullopt},
      {"2024-5-1", std::nullopt},
      {"2024-05-01 13:04:05", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : times) EXPECT_EQ(ParseUtcTime(c.text), c.time) << c.text;
  const struct {
    const char* text;
    std::optional<std::string> serial;
  } serials[] = {
      {"1A2B3C4D", "1A2B3C4D"},    {"1a2b3c4d", "1A2B3C4D"}, {"abcd", "0000ABCD"}, {"", std::nullopt},
      {"123456789", std::nullopt}, {"12G4", std::nullopt},   {"-1", std::nullopt},
  };
  for (const auto& c : serials) EXPECT_EQ(ParseSerial(c.text), c.serial) << c.text;
}

TEST(JobExport, CsvQuotesWhatItMustAndJsonKeepsUtf8OnOneLine) {
  Job job = MakeJob("2024-05-01T10:00:00Z", "1A2B3C4D", "save profile");
  job.id = 7;
  // "a,b" has a comma and the new value has quotes and a newline, so both CSV fields are quoted.
  // Inside them each quote is doubled and the newline stays raw.
  job.Changed("Sensor Configurations", "prefix", "a,b", "say \"hi\"\nthere", "not written")
      .Changed("Sensor Configurations", "postfix",
               "M\xE1\xBB\xA9"
               "c",
               "\xFF\x01");  // logged before states were kept
  // The header is the job's columns followed by the five columns of one change.
  EXPECT_EQ(CsvHeader(), "id,time,program,serial,port,operation,result,error,group,name,old,new,state");
  const std::vector<std::string> rows = CsvRows(job);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            "7,2024-05-01T10:00:00Z,naructl,1A2B3C4D,COM3,save profile,ok,,Sensor Configurations,prefix,\"a,b\","
            "\"say \"\"hi\"\"\nthere\",not written");
  // The UTF-8 bytes and the bytes 0xFF and 0x01 go into the CSV as they are. The empty state
  // leaves the row ending in a comma.
  EXPECT_EQ(rows[1],
            "7,2024-05-01T10:00:00Z,naructl,1A2B3C4D,COM3,save profile,ok,,Sensor Configurations,postfix,"
            "M\xE1\xBB\xA9"
            "c,\xFF\x01,");
  EXPECT_EQ(JsonLine(job),
            "{\"id\":7,\"time\":\"2024-05-01T10:00:00Z\",\"program\":\"naructl\",\"serial\":\"1A2B3C4D\","
            "\"port\":\"COM3\",\"operation\":\"save profile\",\"result\":\"ok\",\"error\":\"\",\"changes\":["
            "{\"group\":\"Sensor Configurations\",\"name\":\"prefix\",\"old\":\"a,b\",\"new\":\"say "
            "\\\"hi\\\"\\u000athere\",\"state\":\"not written\"},"
            "{\"group\":\"Sensor Configurations\",\"name\":\"postfix\",\"old\":\"M\xE1\xBB\xA9"
            "c\",\"new\":\"\\u00ff\\u0001\",\"state\":\"\"}]}");

  Job bare = MakeJob("2024-05-01T10:00:00Z", "", "firmware recovery");
  bare.id = 8;
  // A job with no changes still gives one CSV row: its own columns, with the five change columns
  // left empty.
  EXPECT_EQ(CsvRows(bare), std::vector<std::string>{"8,2024-05-01T10:00:00Z,naructl,,COM3,firmware recovery,ok,,,,,,"});
  // In JSON the same job ends with an empty changes array.
  EXPECT_TRUE(JsonLine(bare).ends_with(",\"changes\":[]}")) << JsonLine(bare);
}

}  // namespace
}  // namespace naru::joblog
