// CSensor::ScanPorts: finds the sensor on COM1..COM255 at one of its line speeds.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "link/Codes.h"
#include "link/PortNames.h"
#include "link/PortProblems.h"
#include "link/Sensor.h"
#include "link/Trace.h"

namespace naru {

namespace {

constexpr auto kEveryPort = [] {
  std::array<int, kLastPort - kFirstPort + 1> ports{};
  for (int n = kFirstPort; n <= kLastPort; ++n) ports[static_cast<std::size_t>(n - kFirstPort)] = n;
  return ports;
}();

// The line speeds in the order they are tried: `first` (when it is one of them), then the rest.
std::array<std::uint32_t, std::size(kBaudRates)> SpeedOrder(std::uint32_t first) {
  std::array<std::uint32_t, std::size(kBaudRates)> order{};
  std::size_t next = 0;
  if (std::find(std::begin(kBaudRates), std::end(kBaudRates), first) != std::end(kBaudRates)) order[next++] = first;
  for (const std::uint32_t speed : kBaudRates)
    if (speed != first) order[next++] = speed;
  return order;
}

}  // namespace

int CSensor::ScanPorts(const std::function<bool()>& stopRequested, PortProblems* problems) {
  return ScanPorts(kEveryPort, stopRequested, problems);
}

int CSensor::ScanPorts(std::span<const int> ports, const std::function<bool()>& stopRequested, PortProblems* problems,
                       std::uint32_t speedFirst) {
  const auto speeds = SpeedOrder(speedFirst);
  for (const int n : ports) {
    if (stopRequested && stopRequested()) break;
    if (n < kFirstPort || n > kLastPort) continue;
    const std::string name = PortName(n);
    SetFound(name, baudRate());
    OpenError why = OpenError::None;
    if (!OpenPort(name, &why)) {
      // A missing port costs nothing more; only one the user can fix is noted.
      if (problems != nullptr && IsReportedOpenError(why)) problems->push_back(MakePortProblem(name, why));
      continue;
    }
    NARU_TRACE(name + " is available \r\n");
    {
      std::lock_guard guard(lock_);
      if (!port_.SetTimeouts(limits_.scan)) {
        NARU_TRACE("ERROR: Could not config timeout for " + name + "\r\n");
        port_.Close();
        open_.store(false, std::memory_order_release);
        continue;
      }
    }
    for (const std::uint32_t speed : speeds) {
      if (stopRequested && stopRequested()) break;  // each silent speed waits out its limit
      SetFound(name, speed);
      char mode[32];
      std::snprintf(mode, sizeof mode, "%u,n,8,1", speed);
      int configured = 0;
      {
        std::lock_guard guard(lock_);
        configured = port_.SetSettings(mode);
      }
      if (!configured) {
        NARU_TRACE(std::string("ERROR: Could not config baudrate for COM Port / ") + mode + "\r\n");
        continue;
      }
      if (!ReadData(FMT_GET_SENSOR_TYPE, &discoveredType_, 1)) {
        NARU_TRACE(std::string("ERROR: No response from COM or invalid response for config: ") + mode + "\r\n");
        continue;
      }
      NARU_TRACEF("Sensor type: %d \r\n", discoveredType());
      std::lock_guard guard(lock_);
      port_.SetTimeouts(limits_.found);
      return 1;
    }
    ClosePort();
  }
  // Nothing answered: adapters that other programs keep from us are the likely reason.
  if (problems != nullptr && !(stopRequested && stopRequested()))
    for (PortProblem& problem : CurrentAdapterProblems(ports)) problems->push_back(std::move(problem));
  return 0;
}

}  // namespace naru
