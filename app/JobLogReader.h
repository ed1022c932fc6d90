#pragma once
// The job log view's work away from the window thread: reading the entries that pass the filter,
// and writing them as CSV. Both block on the database or the disk, so the view runs them on a
// worker and shows the result when it comes.
#include <string>
#include <vector>

#include "joblog/Job.h"
#include "joblog/JobDatabase.h"

namespace naru::app {

/// Which entries the view shows.
struct JobLogQuery {
  std::string path;          ///< the database; empty when the log is not kept
  joblog::JobFilter filter;  ///< serial number and the first time (inclusive)
  std::string before;        ///< entries before this UTC time only (exclusive); empty for no end
};

struct JobLogContents {
  enum class State {
    Read,     ///< `jobs` holds the entries
    NotKept,  ///< no folder for the log (neither XDG_DATA_HOME nor HOME)
    NoFile,   ///< nothing has been logged yet
    Failed,   ///< the database could not be opened or read; `error` says why
  };
  State state = State::NotKept;
  std::string error;
  std::vector<joblog::Job> jobs;  ///< oldest first, as the database gives them
};

/// Reads the entries that pass `query`, with the database opened for reading only: never creates
/// or changes it, so a user who may only read it sees its entries.
[[nodiscard]] JobLogContents ReadJobLog(const JobLogQuery& query);

/// The entries as `naructl log --csv` prints them: the header line, then each entry's rows, oldest
/// first, each line ended by a line feed.
[[nodiscard]] std::string JobLogCsv(const std::vector<joblog::Job>& jobs);

/// Writes `content` to `path` whole or not at all; false with `error` set when it could not.
[[nodiscard]] bool WriteWholeFile(const std::string& path, const std::string& content, std::string& error);

}  // namespace naru::app
