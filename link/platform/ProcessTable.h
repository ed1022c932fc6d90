#pragma once
// Which programs run and which hold a device open, as far as this user may see. One
// implementation per platform.
#include <string>
#include <string_view>
#include <vector>

namespace naru {

struct ProcessName {
  int pid = 0;
  std::string name;  ///< the program's short name: "minicom"

  friend bool operator==(const ProcessName&, const ProcessName&) = default;
};

/// The other processes that have the device node `device` open (give it with links resolved: the
/// system names the node, never a link to it), in pid order.
/// Processes of other users stay hidden unless this user may look into them.
[[nodiscard]] std::vector<ProcessName> ProcessesHolding(const std::string& device);

/// True when a process with the short name `name` runs (any user's).
[[nodiscard]] bool ProcessRuns(std::string_view name);

}  // namespace naru
