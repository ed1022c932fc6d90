/*
 * Makes sure that on a run over many ports each sensor gets a file of its own.
 * CheckPerSensorFileName refuses FILE before the run when it lacks {port} and {serial}, and
 * PerSensorFileName fills those in per sensor. PerSensorFileClaims then gathers every port
 * thread's file under one mutex. Expect sets the count before the threads start, and each thread
 * either calls Claim or is counted off by Ended. Claim blocks until the count reaches zero, so
 * every claimant judges the same complete list.
 */
#include "cli/PerSensorFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>

#include "cli/Output.h"

namespace naru::cli {
namespace {

/// `text` with every `name` replaced by `value`.
std::string ReplaceAll(std::string text, std::string_view name, const std::string& value) {
  // The search resumes after the inserted value, so a value that itself contains `name` is not
  // replaced again and cannot loop.
  for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size())
    text.replace(at, name.size(), value);
  return text;
}

}  // namespace

int CheckPerSensorFileName(const CommandArgs& args, const std::string& path) {
  // One named port is one sensor: its file needs no name of its own.
  const bool several = args.allPorts || args.ports.size() > 1;
  if (!several || path.find("{port}") != std::string::npos || path.find("{serial}") != std::string::npos)
    return kExitOk;
  ReportError(
      "with several ports FILE needs {port} or {serial} in its name, so that each sensor gets a file "
      "of its own (e.g. 'settings-{serial}.kcfg')");
  return kExitUsage;
}

std::string PerSensorFileName(const CommandArgs& args, std::string path, const std::string& port,
                              std::uint32_t serialId) {
  if (!args.ManyPorts()) return path;
  char serial[16];
  // Serial 0x5E000003 becomes "5E000003"; 16 bytes hold the 8 digits and the terminator.
  std::snprintf(serial, sizeof serial, "%08X", serialId);
  return ReplaceAll(ReplaceAll(std::move(path), "{port}", port), "{serial}", serial);
}

void PerSensorFileClaims::Expect(std::size_t ports) {
  const std::lock_guard lock(mutex_);
  expecting_ = true;
  outstanding_ = ports;
}

std::string PerSensorFileClaims::Claim(const std::string& port, const std::string& path) {
  std::unique_lock lock(mutex_);
  if (!expecting_) return {};
  claims_.push_back({port, path});
  claimants_.push_back(std::this_thread::get_id());
  // Kept from wrapping below zero when more ports claim or end than Expect announced.
  if (outstanding_ > 0) --outstanding_;
  allIn_.notify_all();
  // Waking every waiter on each change lets the last claim or end release all of them at once;
  // each then gets the same refusal or the same empty string.
  allIn_.wait(lock, [this] { return outstanding_ == 0; });
  return Clashes();
}

void PerSensorFileClaims::Ended() {
  const std::lock_guard lock(mutex_);
  // A thread that claimed was already counted off in Claim, so its own Ended must not count it
  // twice.
  if (!expecting_ || std::find(claimants_.begin(), claimants_.end(), std::this_thread::get_id()) != claimants_.end())
    return;
  if (outstanding_ > 0) --outstanding_;
  allIn_.notify_all();
}

std::string PerSensorFileClaims::Clashes() const {
  std::map<std::string, std::vector<std::string>> portsByPath;
  for (const Entry& claim : claims_) portsByPath[claim.path].push_back(claim.port);
  std::string clashes;
  for (auto& [path, ports] : portsByPath) {
    // A file claimed by one port is no clash.
    if (ports.size() < 2) continue;
    std::sort(ports.begin(), ports.end());
    std::string named;
    // Ports COM3, COM5 and COM7 read "COM3, COM5 and COM7": a comma between the names, "and"
    // before the last.
    for (std::size_t i = 0; i < ports.size(); ++i)
      named += (i == 0 ? "" : (i + 1 == ports.size() ? " and " : ", ")) + ports[i];
    clashes += (clashes.empty() ? "" : "; ") + std::string("the sensors on ") + named +
               " would be saved to the same file '" + Printable(path) + "'";
  }
  if (clashes.empty()) return {};
  return clashes + " (they share a serial ID); no file was saved: put {port} in FILE as well";
}

}  // namespace naru::cli
