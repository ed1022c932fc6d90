#pragma once
// A file per sensor when a command that saves a file serves several ports: FILE names each
// sensor's file through {port} and {serial}.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/Command.h"

namespace naru::cli {

/// kExitOk when `path` can name a file per sensor for `args`: always on one sensor (--port, or
/// --ports with one port), and on many
/// only when it holds {port} or {serial}, so that no sensor's file replaces another's. Else
/// kExitUsage, reported.
[[nodiscard]] int CheckPerSensorFileName(const CommandArgs& args, const std::string& path);

/// The file for the sensor with `serialId` on `port`: `path` itself on one sensor, with {port}
/// and {serial} (8 hexadecimal digits) filled in on many.
[[nodiscard]] std::string PerSensorFileName(const CommandArgs& args, std::string path, const std::string& port,
                                            std::uint32_t serialId);

/// The files that the sensors of one run on many ports are to be saved to, gathered before any
/// of them is written: two sensors with one serial number (two factory-fresh ones) and FILE that
/// names them by {serial} alone would otherwise both report success while one file replaced
/// the other. Safe from the ports' threads.
class PerSensorFileClaims {
 public:
  /// For a run on `ports` ports, before their threads start: each port's thread either claims a
  /// file or ends without one (Ended).
  void Expect(std::size_t ports);
  /// Claims `path` for the sensor on `port` and waits until every port has claimed a file or
  /// ended. Empty when no other sensor claimed the same file; otherwise the refusal that every
  /// claim of the run gets, naming the ports that clash, so that no file of the run is written.
  /// Returns at once (empty) when Expect was not called: a run on one sensor.
  [[nodiscard]] std::string Claim(const std::string& port, const std::string& path);
  /// The calling port's thread is done; a no-op when it claimed a file. Called by the runner for
  /// every port, also one whose thread could not be started (from the starting thread then).
  void Ended();

 private:
  struct Entry {
    std::string port;
    std::string path;
  };
  /// The refusal for the claims so far; empty when every file is claimed once.
  [[nodiscard]] std::string Clashes() const;

  std::mutex mutex_;
  std::condition_variable allIn_;
  bool expecting_ = false;
  std::size_t outstanding_ = 0;
  std::vector<Entry> claims_;
  std::vector<std::thread::id> claimants_;
};

}  // namespace naru::cli
