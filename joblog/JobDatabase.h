#pragma once
// The job log's SQLite database: its schema, one transaction per job, and the reading back.
#include <memory>
#include <string>
#include <vector>

#include "joblog/Job.h"

struct sqlite3;

namespace naru::joblog {

/// Which jobs to read; empty members select everything.
struct JobFilter {
  std::string serial;  ///< this serial number only (upper or lower case)
  std::string since;   ///< jobs at or after this UTC time ("YYYY-MM-DDTHH:MM:SSZ")
};

/// One open connection. Several processes and threads may each hold one on the same file: every
/// write waits up to kBusyTimeoutMs for the others instead of failing.
class JobDatabase {
 public:
  /// The schema version this program writes (PRAGMA user_version).
  static constexpr int kSchemaVersion = 2;
  static constexpr int kBusyTimeoutMs = 10000;

  /// Opens the database at `path` in WAL mode and brings its schema up to kSchemaVersion. With
  /// `create`, a missing file (and its folder, private to the user) is created. Null with `error`
  /// set when it cannot be opened, or when a newer program made it (it is then left untouched).
  [[nodiscard]] static std::unique_ptr<JobDatabase> Open(const std::string& path, bool create, std::string& error);
  /// Opens the existing database at `path` for reading only: no journal mode is set, no schema
  /// step runs, no write lock is taken, and nothing beside it is created that a writer would not
  /// make too, so a user who may only read the file and its folder can read it. A database of an
  /// older schema is read as it is, each column it lacks read as empty; one of a newer schema is
  /// refused. Null with `error` set when it cannot be read. Insert on it fails.
  [[nodiscard]] static std::unique_ptr<JobDatabase> OpenReadOnly(const std::string& path, std::string& error);
  ~JobDatabase();
  JobDatabase(const JobDatabase&) = delete;
  JobDatabase& operator=(const JobDatabase&) = delete;

  /// Writes the job and its changes in one transaction, so a crash leaves all or nothing of it;
  /// sets `job.id`. False with `error` set when it could not be written.
  [[nodiscard]] bool Insert(Job& job, std::string& error);

  /// The jobs that pass the filter, oldest first, each with its changes in the order written. A
  /// database of the schema before states were kept reads with every state empty.
  [[nodiscard]] bool Query(const JobFilter& filter, std::vector<Job>& jobs, std::string& error);

 private:
  explicit JobDatabase(sqlite3* db) : db_(db) {}
  [[nodiscard]] bool Migrate(std::string& error);
  /// For a reader of an older schema: temporary views in front of the tables that lack columns
  /// of this program's schema (or are missing), which give those columns as empty.
  [[nodiscard]] bool ShowAsCurrentSchema(std::string& error);
  [[nodiscard]] bool Exec(const char* sql, std::string& error);
  /// Ends the open transaction with COMMIT or ROLLBACK, ignoring a failure.
  void Finish(const char* sql);
  void Rollback() { Finish("ROLLBACK"); }

  sqlite3* db_;
};

}  // namespace naru::joblog
