#include "joblog/JobDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "link/platform/PrivateFolder.h"

namespace naru::joblog {
namespace {

/// The schema, one step per version: step n takes a database from user_version n to n + 1. Steps
/// are only ever added at the end; a released step never changes.
constexpr const char* kMigrations[] = {
    // 0 -> 1: jobs and the values each one changed.
    "CREATE TABLE job("
    "  id INTEGER PRIMARY KEY,"
    "  time TEXT NOT NULL,"
    "  program TEXT NOT NULL,"
    "  serial TEXT NOT NULL,"
    "  port TEXT NOT NULL,"
    "  operation TEXT NOT NULL,"
    "  result TEXT NOT NULL,"
    "  error TEXT NOT NULL);"
    "CREATE INDEX job_by_time ON job(time);"
    "CREATE INDEX job_by_serial ON job(serial COLLATE NOCASE, time);"
    "CREATE TABLE job_change("
    "  job_id INTEGER NOT NULL REFERENCES job(id),"
    "  seq INTEGER NOT NULL,"
    "  grp TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  old TEXT NOT NULL,"
    "  new TEXT NOT NULL,"
    "  PRIMARY KEY(job_id, seq));",
    // 1 -> 2: where each change stands on the sensor ("written", "not written", "unknown");
    // NULL in the rows logged before.
    "ALTER TABLE job_change ADD COLUMN state TEXT;",
};
/// The first schema version whose changes carry their state.
constexpr std::int64_t kVersionWithStates = 2;
static_assert(std::size(kMigrations) == JobDatabase::kSchemaVersion);

/// A prepared statement, finalised at the end of its scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] bool ok() const { return rc_ == SQLITE_OK; }
  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  [[nodiscard]] int Step() { return sqlite3_step(stmt_); }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  [[nodiscard]] std::string Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  [[nodiscard]] std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

std::string Describe(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

/// Creates the folders of `path` that are missing, readable by the user alone.
bool CreateParentFolders(const std::string& path, std::string& error) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::filesystem::path partial;
  for (const auto& part : parent) {
    partial /= part;
    if (!platform::CreatePrivateFolder(partial.string()) && errno != EEXIST) {
      error = partial.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

/// `text` as an SQL identifier in double quotes.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

/// The column names of `table` in the main database of `db`, in their order; empty when it has
/// no such table.
std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  Statement info(db, ("PRAGMA main.table_info(" + Quoted(table) + ")").c_str());
  while (info.ok() && info.Step() == SQLITE_ROW) names.push_back(info.Text(1));
  return names;
}

/// `path` as an SQLite URI, so that parameters can follow: "file://" and the absolute path with
/// every character that a URI reserves escaped.
std::string FileUri(const std::string& path) {
  std::error_code failed;
  std::string absolute = std::filesystem::absolute(path, failed).string();
  if (failed || absolute.empty()) absolute = path;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = absolute.starts_with('/') ? "file://" : "file:";
  for (const char c : absolute) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    uri += '%';
    uri += kHex[byte >> 4U];
    uri += kHex[byte & 15U];
  }
  return uri;
}

/// A read-only connection to `path`; with `immutable`, one that takes no lock and reads no
/// write-ahead log. Null with `error` set when it cannot be opened.
sqlite3* OpenReader(const std::string& path, bool immutable, std::string& error) {
  const std::string uri = FileUri(path) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

}  // namespace

std::unique_ptr<JobDatabase> JobDatabase::OpenReadOnly(const std::string& path, std::string& error) {
  std::unique_ptr<JobDatabase> database;
  std::int64_t version = 0;
  for (const bool immutable : {false, true}) {
    sqlite3* db = OpenReader(path, immutable, error);
    if (db == nullptr) return nullptr;
    database.reset(new JobDatabase(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    int rc = SQLITE_ERROR;
    {
      Statement statement(db, "PRAGMA user_version");
      rc = statement.ok() ? statement.Step() : sqlite3_extended_errcode(db);
      if (rc == SQLITE_ROW) version = statement.Int(0);
    }
    if (rc == SQLITE_ROW) break;
    error = path + ": " + sqlite3_errmsg(db);
    // A reader of a database in WAL mode shares an index file (-shm) with its writers, which a
    // user who may not write the folder cannot create. Without a write-ahead log (-wal) beside
    // the database, no writer has it open and every job is in the file itself: it is then read
    // as immutable, with no lock and no index. (Should a writer open it and move its log into the
    // file during that read, the read fails or is stale; it never changes the file.)
    const int primary = rc & 0xff;
    std::error_code ignored;
    if (immutable || (primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN) ||
        std::filesystem::exists(path + "-wal", ignored))
      return nullptr;
  }
  if (version < 0 || version > kSchemaVersion) {
    error = path + ": the job log has schema version " + std::to_string(version) + ", newer than this program's " +
            std::to_string(kSchemaVersion) + "; a newer naructl or configurator reads it";
    return nullptr;
  }
  if (version < kSchemaVersion && !database->ShowAsCurrentSchema(error)) {
    error = path + ": " + error;
    return nullptr;
  }
  return database;
}

bool JobDatabase::ShowAsCurrentSchema(std::string& error) {
  // This program's schema, built in memory from the same steps, names the columns to give.
  sqlite3* built = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &built, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> current(built, sqlite3_close);
  if (rc != SQLITE_OK) {
    error = built != nullptr ? sqlite3_errmsg(built) : "out of memory";
    return false;
  }
  for (const char* step : kMigrations)
    if (sqlite3_exec(built, step, nullptr, nullptr, nullptr) != SQLITE_OK) {
      error = Describe(built, "building the current schema");
      return false;
    }
  std::vector<std::string> tables;
  {
    Statement list(built, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    while (list.ok() && list.Step() == SQLITE_ROW) tables.push_back(list.Text(0));
  }
  // The views live in the connection's temporary schema, in memory: nothing is written to disk.
  if (!Exec("PRAGMA temp_store=MEMORY", error)) return false;
  for (const std::string& table : tables) {
    const std::vector<std::string> present = Columns(db_, table);
    std::string select;
    bool complete = true;
    for (const std::string& column : Columns(built, table)) {
      const bool has = std::find(present.begin(), present.end(), column) != present.end();
      complete = complete && has;
      select += select.empty() ? "" : ", ";
      select += has ? Quoted(column) : "'' AS " + Quoted(column);
    }
    if (complete) continue;
    // Unqualified names find a temporary object before a table of the database itself.
    const std::string view = "CREATE TEMP VIEW " + Quoted(table) + " AS SELECT " + select +
                             (present.empty() ? std::string(" WHERE 0") : " FROM main." + Quoted(table));
    if (!Exec(view.c_str(), error)) return false;
  }
  return true;
}

std::unique_ptr<JobDatabase> JobDatabase::Open(const std::string& path, bool create, std::string& error) {
  if (create && !CreateParentFolders(path, error)) return nullptr;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<JobDatabase> database(new JobDatabase(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  // WAL lets the window and naructl write while another reads; FULL makes each committed job
  // survive a power cut as well as a killed process.
  if (!database->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", error) ||
      !database->Migrate(error)) {
    error = path + ": " + error;
    return nullptr;
  }
  return database;
}

JobDatabase::~JobDatabase() { sqlite3_close(db_); }

bool JobDatabase::Exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message != nullptr ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

void JobDatabase::Finish(const char* sql) {
  // Ending a transaction that is already over fails harmlessly; nothing is left to undo.
  sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

bool JobDatabase::Migrate(std::string& error) {
  // Each step in a write transaction of its own that reads the version first, so two programs
  // opening a new file at once apply every step exactly once.
  for (;;) {
    if (!Exec("BEGIN IMMEDIATE", error)) return false;
    std::int64_t current = -1;
    {
      Statement version(db_, "PRAGMA user_version");
      if (version.ok() && version.Step() == SQLITE_ROW) current = version.Int(0);
    }
    if (current == -1) {
      error = Describe(db_, "reading the schema version");
      Rollback();
      return false;
    }
    if (current == kSchemaVersion) return Exec("COMMIT", error);
    if (current < 0 || current > kSchemaVersion) {
      Rollback();
      error = "the job log has schema version " + std::to_string(current) + ", newer than this program's " +
              std::to_string(kSchemaVersion) + "; it is left as it is";
      return false;
    }
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(current + 1);
    if (!Exec(kMigrations[current], error) || !Exec(setVersion.c_str(), error) || !Exec("COMMIT", error)) {
      Rollback();
      return false;
    }
  }
}

bool JobDatabase::Insert(Job& job, std::string& error) {
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  const auto fail = [&](const char* what) {
    error = Describe(db_, what);
    Rollback();
    return false;
  };
  Statement insertJob(db_,
                      "INSERT INTO job(time, program, serial, port, operation, result, error) "
                      "VALUES(?, ?, ?, ?, ?, ?, ?)");
  if (!insertJob.ok()) return fail("preparing the job");
  int column = 1;
  for (const std::string* text :
       {&job.time, &job.program, &job.serial, &job.port, &job.operation, &job.result, &job.error})
    insertJob.Bind(column++, *text);
  if (insertJob.Step() != SQLITE_DONE) return fail("writing the job");
  const std::int64_t id = sqlite3_last_insert_rowid(db_);

  Statement insertChange(db_,
                         "INSERT INTO job_change(job_id, seq, grp, name, old, new, state) VALUES(?, ?, ?, ?, ?, ?, ?)");
  if (!insertChange.ok()) return fail("preparing the changes");
  std::int64_t seq = 0;
  for (const Change& change : job.changes) {
    insertChange.Reset();
    insertChange.Bind(1, id);
    insertChange.Bind(2, seq++);
    insertChange.Bind(3, change.group);
    insertChange.Bind(4, change.name);
    insertChange.Bind(5, change.oldValue);
    insertChange.Bind(6, change.newValue);
    insertChange.Bind(7, change.state);
    if (insertChange.Step() != SQLITE_DONE) return fail("writing the changes");
  }
  if (!Exec("COMMIT", error)) {
    Rollback();
    return false;
  }
  job.id = id;
  return true;
}

bool JobDatabase::Query(const JobFilter& filter, std::vector<Job>& jobs, std::string& error) {
  // One read transaction: the jobs and their changes come from the same moment.
  if (!Exec("BEGIN", error)) return false;
  struct EndRead {
    JobDatabase& db;
    ~EndRead() { db.Finish("COMMIT"); }
  } endRead{*this};

  Statement select(db_,
                   "SELECT id, time, program, serial, port, operation, result, error FROM job "
                   "WHERE (?1 = '' OR serial = ?1 COLLATE NOCASE) AND (?2 = '' OR time >= ?2) ORDER BY id");
  // A database one schema step older (opened to be read, not migrated) has no state column: its
  // changes read with an empty state, as the rows logged before states were kept.
  std::int64_t version = -1;
  {
    Statement pragma(db_, "PRAGMA user_version");
    if (pragma.ok() && pragma.Step() == SQLITE_ROW) version = pragma.Int(0);
  }
  Statement changes(db_, version >= kVersionWithStates
                             ? "SELECT grp, name, old, new, coalesce(state, '') FROM job_change "
                               "WHERE job_id = ? ORDER BY seq"
                             : "SELECT grp, name, old, new, '' FROM job_change WHERE job_id = ? ORDER BY seq");
  if (version < 0 || !select.ok() || !changes.ok()) {
    error = Describe(db_, "reading the job log");
    return false;
  }
  select.Bind(1, filter.serial);
  select.Bind(2, filter.since);
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW) {
    Job job;
    job.id = select.Int(0);
    job.time = select.Text(1);
    job.program = select.Text(2);
    job.serial = select.Text(3);
    job.port = select.Text(4);
    job.operation = select.Text(5);
    job.result = select.Text(6);
    job.error = select.Text(7);
    changes.Reset();
    changes.Bind(1, job.id);
    int changeRc = SQLITE_ROW;
    while ((changeRc = changes.Step()) == SQLITE_ROW)
      job.Changed(changes.Text(0), changes.Text(1), changes.Text(2), changes.Text(3), changes.Text(4));
    if (changeRc != SQLITE_DONE) {
      error = Describe(db_, "reading the changes");
      return false;
    }
    jobs.push_back(std::move(job));
  }
  if (rc != SQLITE_DONE) {
    error = Describe(db_, "reading the jobs");
    return false;
  }
  return true;
}

}  // namespace naru::joblog
