#pragma once
// The job log as the tools write it: Append hands a job to a writer thread and returns at once,
// so neither the serial work nor the window ever waits for the database.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "joblog/Job.h"

namespace naru::joblog {

class JobDatabase;

class JobLog {
 public:
  /// Told on the writer thread when a job could not be written, with the reason.
  using ErrorHandler = std::function<void(const Job& job, const std::string& error)>;

  /// Writes to the database at `path`, which is opened (and created) with the first job.
  explicit JobLog(std::string path, ErrorHandler onError = {});
  /// Writes every job appended so far, then ends the writer thread.
  ~JobLog();
  JobLog(const JobLog&) = delete;
  JobLog& operator=(const JobLog&) = delete;

  /// Queues the job (stamped with the current time when it has none) and returns without
  /// waiting; safe from any thread. Returns the job's ticket for WaitFor.
  std::uint64_t Append(Job job);
  /// Waits until the job with this ticket has been committed or has failed; true when it was
  /// committed.
  bool WaitFor(std::uint64_t ticket);
  /// Waits until every job appended so far has been handled; true when none failed since the
  /// last Flush.
  bool Flush();

  [[nodiscard]] const std::string& path() const noexcept { return path_; }

 private:
  static constexpr int kWriteAttempts = 3;
  void WriterLoop();
  /// Writes one job, opening the database first if needed.
  bool Write(Job& job);

  const std::string path_;
  const ErrorHandler onError_;
  std::unique_ptr<JobDatabase> database_;  // used by the writer thread only

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable handled_;
  std::deque<Job> queue_;
  std::uint64_t appended_ = 0;      ///< tickets given out; ticket n is the n-th job
  std::uint64_t done_ = 0;          ///< jobs handled, in ticket order
  std::set<std::uint64_t> failed_;  ///< tickets of jobs that could not be written
  std::size_t failuresSinceFlush_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace naru::joblog
