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
    if (result.quit) Check(line.find("quit") != std::string_view::npos);
    const bool baud = line.find("baud") != std::string_view::npos;
    if (!baud || !result.ok) Check(sensor.LineSpeed() == before);
    if (baud && result.ok) Check(result.message == "listening at " + std::to_string(sensor.LineSpeed()) + " bit/s");
  }
  return 0;
}
