// ProcessTable through /proc: /proc/PID/comm names a program, /proc/PID/fd/N links to what it has open.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

#include "link/platform/ProcessTable.h"

namespace naru {
namespace {

namespace fs = std::filesystem;

std::optional<int> Pid(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  int pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (name.empty() || error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
  return pid;
}

std::string ShortName(const fs::path& process) {
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

/// Calls `visit(pid, folder)` for every process folder in /proc; errors (a process that ended
/// meanwhile, a folder this user may not read) skip that process.
template <typename Visit>
void ForEachProcess(Visit visit) {
  std::error_code failed;
  for (fs::directory_iterator it("/proc", failed), end; !failed && it != end; it.increment(failed)) {
    if (const std::optional<int> pid = Pid(*it)) visit(*pid, it->path());
  }
}

}  // namespace

std::vector<ProcessName> ProcessesHolding(const std::string& device) {
  const fs::path wanted = device;
  const int self = static_cast<int>(::getpid());
  std::vector<ProcessName> holders;
  ForEachProcess([&](int pid, const fs::path& folder) {
    if (pid == self) return;
    std::error_code unreadable;
    for (fs::directory_iterator fd(folder / "fd", unreadable), end; !unreadable && fd != end;
         fd.increment(unreadable)) {
      std::error_code gone;
      const fs::path target = fs::read_symlink(fd->path(), gone);
      if (!gone && target == wanted) {
        holders.push_back(ProcessName{pid, ShortName(folder)});
        return;
      }
    }
  });
  std::sort(holders.begin(), holders.end(), [](const ProcessName& a, const ProcessName& b) { return a.pid < b.pid; });
  return holders;
}

bool ProcessRuns(std::string_view name) {
  bool runs = false;
  ForEachProcess([&](int, const fs::path& folder) {
    if (!runs && ShortName(folder) == name) runs = true;
  });
  return runs;
}

}  // namespace naru
