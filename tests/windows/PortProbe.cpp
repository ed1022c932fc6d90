// naru-port-probe: the Windows build's serial path end to end, for a run under Wine against the
// simulated sensor. Lists the COM ports the system shows, then looks for the sensor on the ports
// given (all when none are) and prints what it found.
//
// Usage: naru-port-probe [N...]   Exit: 0 sensor found, 1 not found, 2 bad arguments.
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "link/PortList.h"
#include "link/Records.h"
#include "link/Sensor.h"
#include "link/platform/SerialInventory.h"

int main(int argc, char** argv) {
  std::vector<int> ports;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int number = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), number);
    if (error != std::errc{} || end != arg.data() + arg.size() || number < 1 || number > 255) {
      std::fprintf(stderr, "naru-port-probe: '%s' is not a port number 1..255\n", argv[i]);
      return 2;
    }
    ports.push_back(number);
  }
  for (const naru::SerialDeviceInfo& device : naru::ReadSerialInventory().devices)
    std::printf("inventory: %s (%s)\n", device.device.c_str(), device.driver.c_str());
  for (const naru::PortInfo& port : naru::ListPorts())
    std::printf("present: COM%d %s\n", port.number, port.info.device.c_str());

  naru::SensorRecords records;
  naru::CSensor sensor(records);
  const int found = ports.empty() ? sensor.ScanPorts() : sensor.ScanPorts(ports);
  if (found == 0) {
    std::printf("no sensor\n");
    return 1;
  }
  std::printf("sensor on %s at %u baud, type %u\n", sensor.portName().c_str(), sensor.baudRate(),
              static_cast<unsigned>(sensor.discoveredType()));
  return 0;
}
