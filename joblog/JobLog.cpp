#include "joblog/JobLog.h"

#include "joblog/JobDatabase.h"

namespace naru::joblog {

JobLog::JobLog(std::string path, ErrorHandler onError)
    : path_(std::move(path)), onError_(std::move(onError)), writer_([this] { WriterLoop(); }) {}

JobLog::~JobLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  writer_.join();  // the loop empties the queue before it ends
}

std::uint64_t JobLog::Append(Job job) {
  if (job.time.empty()) job.time = UtcNow();
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    ticket = ++appended_;
  }
  queued_.notify_one();
  return ticket;
}

bool JobLog::WaitFor(std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  handled_.wait(lock, [&] { return done_ >= ticket; });
  return failed_.count(ticket) == 0;
}

bool JobLog::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t last = appended_;
  handled_.wait(lock, [&] { return done_ >= last; });
  const bool allWritten = failuresSinceFlush_ == 0;
  failuresSinceFlush_ = 0;
  return allWritten;
}

void JobLog::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // The database is written without the lock: Append never waits for it.
    lock.unlock();
    const bool written = Write(job);
    lock.lock();
    ++done_;
    if (!written) {
      failed_.insert(done_);
      ++failuresSinceFlush_;
    }
    handled_.notify_all();
  }
}

bool JobLog::Write(Job& job) {
  std::string error;
  // Each try waits up to the busy timeout for other writers; a connection that failed is opened
  // anew, as the fault may have passed (a lock released, a full disk freed).
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    if (!database_) database_ = JobDatabase::Open(path_, true, error);
    if (database_ && database_->Insert(job, error)) return true;
    database_.reset();
  }
  if (onError_) onError_(job, error);
  return false;
}

}  // namespace naru::joblog
