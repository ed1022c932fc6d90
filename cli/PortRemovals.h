#pragma once
// Tells the sessions of a run on many ports at once when the device of one is removed (its
// adapter pulled), from a thread of its own that polls the device manager's watch while the run
// lasts. Without a device manager to ask it does nothing: a pulled adapter still ends its
// exchange by its hang-up.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/Session.h"
#include "cli/platform/WakePipe.h"
#include "link/platform/SerialEvents.h"

namespace naru::cli {

class PortRemovals {
 public:
  /// Watches from now on until destroyed.
  PortRemovals();
  ~PortRemovals();
  PortRemovals(const PortRemovals&) = delete;
  PortRemovals& operator=(const PortRemovals&) = delete;

  /// While it lives, `session` hears of removed and added devices.
  class Following {
   public:
    Following(PortRemovals& removals, Session& session);
    ~Following();
    Following(const Following&) = delete;
    Following& operator=(const Following&) = delete;

   private:
    PortRemovals& removals_;
    Session& session_;
  };

 private:
  void Run();

  std::unique_ptr<SerialEventWatch> watch_;
  platform::WakePipe stop_;  ///< poked once to end the thread
  std::mutex mutex_;
  std::vector<Session*> sessions_;
  std::thread thread_;
};

}  // namespace naru::cli
