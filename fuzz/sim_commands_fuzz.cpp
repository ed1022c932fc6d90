// Fuzzes the commands naru-sim takes on its standard input (fault, clear, baud, status, help,
// quit), one per input line, on a simulated sensor that is not started. Lines that name a file
// (dump, load) are left out: they would write or read wherever the input says; the state text
// they carry has its own target. Checks: a refused command says why, only "quit" quits, and an
// accepted "baud" sets the speed it names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "sim/SimCommands.h"
#include "sim/SimSensor.h"

namespace {

/// The line's first word, as the command reader splits it.
std::string_view Verb(std::string_view line) {
  const auto start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  return line.substr(0, line.find_first_of(" \t\r"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using naru::fuzz::Check;
  static naru::sim::SimSensor sensor(naru::sim::SimOptions{});
  sensor.ClearFaults();
  sensor.SetLineSpeed(19200);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.find("dump") != std::string_view::npos || line.find("load") != std::string_view::npos) continue;

    const auto before = sensor.LineSpeed();
    const naru::sim::CommandResult result = naru::sim::RunCommand(sensor, line);
    if (!result.ok) Check(!result.message.empty() && !result.quit);
    if (result.quit) Check(Verb(line) == "quit");
    const bool baud = Verb(line) == "baud";
    if (!baud || !result.ok) Check(sensor.LineSpeed() == before);
    if (baud && result.ok) Check(result.message == "listening at " + std::to_string(sensor.LineSpeed()) + " bit/s");
  }
  return 0;
}
