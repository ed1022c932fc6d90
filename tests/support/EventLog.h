#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace naru::test {

/// What a stand-in receiver has been told, in order, from any thread; a test reads it or waits
/// until enough of a kind has arrived.
template <typename Entry>
class EventLog {
 public:
  void Add(Entry entry) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    changed_.notify_all();
  }

  [[nodiscard]] std::vector<Entry> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  /// How many entries `matches` holds for.
  template <typename Match>
  [[nodiscard]] int CountIf(Match matches) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), matches));
  }

  /// Waits until `matches` holds for `times` entries in all; false when `timeout` passes first.
  template <typename Match>
  bool WaitForCount(Match matches, int times, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::count_if(entries_.begin(), entries_.end(), matches) >= times; });
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Entry> entries_;
};

}  // namespace naru::test
