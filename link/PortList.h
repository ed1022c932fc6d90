#pragma once
// Lists of ports to serve at once: as a user writes them, and the ports present on the machine.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace naru {

/// Reads "COM1,COM3-COM8": names and ascending ranges of names, separated by commas, with spaces
/// allowed around each item. The result is in scan order with each port once, however often the
/// text names it. Empty (with `error` naming the bad item) for an empty list, an empty item, a
/// name outside COM1..COM255 or a range that runs backwards.
[[nodiscard]] std::optional<std::vector<int>> ParsePortList(std::string_view text, std::string& error);

/// The ports among COM1..COM255 whose device is there (with NARU_PORT_DIR: whose entry leads to
/// something), in scan order. A port that is there may still be unusable or silent.
[[nodiscard]] std::vector<int> PresentPorts();

}  // namespace naru
