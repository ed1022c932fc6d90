/*
 * Turns port and adapter trouble into PortProblem values, then into one line of advice for the
 * user. MakePortProblem records an open failure with its resolved device and, when the port is
 * busy, the processes holding it. AdapterProblems looks for brltty and ModemManager getting in the
 * way. SlowAdapterProblem and SlowAdapterNoticeOnce flag latency timers above 1 ms.
 * PortProblemAdvice turns each kind into text and falls back to the open error for OpenFailed.
 */
#include "link/PortProblems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "link/PortList.h"
#include "link/PortNames.h"

namespace naru {

namespace {

// Joins the holders as "a (pid 1)", "a (pid 1) and b (pid 2)" or "a (pid 1), b (pid 2) and c (pid
// 3)": the last gap gets " and ", earlier ones ", ". No holders give an empty string.
std::string HoldersText(const std::vector<ProcessName>& holders) {
  std::string text;
  for (std::size_t i = 0; i < holders.size(); ++i) {
    if (i > 0) text += i + 1 == holders.size() ? " and " : ", ";
    text += holders[i].name + " (pid " + std::to_string(holders[i].pid) + ")";
  }
  return text;
}

/// "9.3", "2": one decimal, none when it is 0.
std::string Times(double factor) {
  // Rounding to one place comes first, so 2.04 prints "2.0" and loses its ".0" to become "2",
  // while 9.29 stays "9.3".
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", factor);
  std::string result = text;
  if (result.ends_with(".0")) result.resize(result.size() - 2);
  return result;
}

std::string AdapterName(const UsbAdapterWithoutPort& adapter) {
  // An adapter without a product name is called "USB serial adapter". The vendor follows in
  // parentheses when known, and the vendor and product ids always close the name in brackets.
  std::string name = adapter.productName.empty() ? "USB serial adapter" : adapter.productName;
  if (!adapter.vendorName.empty()) name += " (" + adapter.vendorName + ")";
  return name + " [" + adapter.vendorId + ":" + adapter.productId + "]";
}

}  // namespace

bool IsReportedOpenError(OpenError error) noexcept {
  return error == OpenError::AccessDenied || error == OpenError::Busy;
}

PortProblem MakePortProblem(const std::string& name, OpenError error) {
  // With a port folder the name is a link (COM1 -> /dev/ttyUSB0): the user knows the device.
  PortProblem problem{name, ResolvedDevice(PortDevicePath(name).value_or(name)), error};
  if (error == OpenError::Busy) problem.holders = ProcessesHolding(problem.device);
  return problem;
}

PortProblems AdapterProblems(const SerialInventory& inventory, std::span<const int> ports,
                             const std::function<bool(std::string_view)>& runs) {
  PortProblems problems;
  // The brltty check runs only when some adapter has no port, so runs() is not called otherwise.
  if (!inventory.adaptersWithoutPort.empty() && runs("brltty")) {
    for (const UsbAdapterWithoutPort& adapter : inventory.adaptersWithoutPort) {
      PortProblem problem{};
      problem.kind = PortProblemKind::AdapterTaken;
      problem.adapter = AdapterName(adapter);
      problems.push_back(std::move(problem));
    }
  }
  bool modemManagerRuns = false;
  bool modemManagerAsked = false;
  for (const PortInfo& port : ListPorts(inventory)) {
    if (!port.info.modemManagerCandidate) continue;
    if (std::find(ports.begin(), ports.end(), port.number) == ports.end()) continue;
    // ModemManager is asked at most once, and only when a candidate port that is among `ports`
    // comes up. When it is not running the loop stops, because no later port can yield a problem.
    if (!modemManagerAsked) {
      modemManagerRuns = runs("ModemManager");
      modemManagerAsked = true;
    }
    if (!modemManagerRuns) break;
    PortProblem problem{PortName(port.number), port.info.device, OpenError::None};
    problem.kind = PortProblemKind::ModemManagerProbe;
    problems.push_back(std::move(problem));
  }
  return problems;
}

PortProblems CurrentAdapterProblems(std::span<const int> ports) {
  return AdapterProblems(ReadSerialInventory(), ports, [](std::string_view name) { return ProcessRuns(name); });
}

double FirmwareSlowdown(int latencyTimerMs) noexcept {
  constexpr double kBitsPerRecord = 28 * 10;  // 25 bytes out, 3 back, 10 bits each at 8N1
  // 280 bits at 115200 bit/s give about 2.43 ms of line time per record.
  constexpr double kLineMs = kBitsPerRecord * 1000.0 / 115200.0;
  constexpr double kTurnarounds = 3;
  const double timer = std::max(1, latencyTimerMs);
  // Timers below 1 ms count as 1, so 0 or a negative value gives exactly 1. With 16 ms: (2.43 +
  // 48) / (2.43 + 3) ≈ 9.29, which Times prints as "9.3".
  return (kLineMs + kTurnarounds * timer) / (kLineMs + kTurnarounds * 1.0);
}

std::optional<PortProblem> SlowAdapterProblem(const std::string& name, const SerialDeviceInfo& info) {
  if (!info.latencyTimerMs || *info.latencyTimerMs <= 1) return std::nullopt;
  PortProblem problem{name, info.device, OpenError::None};
  problem.kind = PortProblemKind::SlowAdapter;
  problem.latencyTimerMs = *info.latencyTimerMs;
  return problem;
}

std::optional<std::string> SlowAdapterNoticeOnce(const std::string& name) {
  const std::optional<std::string> path = PortDevicePath(name);
  if (!path) return std::nullopt;
  const std::optional<SerialDeviceInfo> info = DescribeSerialDevice(ResolvedDevice(*path));
  if (!info) return std::nullopt;
  const std::optional<PortProblem> problem = SlowAdapterProblem(name, *info);
  if (!problem) return std::nullopt;
  // The set is keyed by the resolved device, so two names leading to one device are told once.
  // Entries are never removed. The mutex keeps concurrent callers from both reporting the same
  // device.
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard guard(lock);
  if (!told.insert(info->device).second) return std::nullopt;
  return PortProblemAdvice(*problem);
}

std::string PortProblemAdvice(const PortProblem& problem) {
  const std::string where = problem.port + " (" + problem.device + ")";
  switch (problem.kind) {
    case PortProblemKind::AdapterTaken:
      return "The adapter " + problem.adapter +
             " is plugged in, but brltty (the braille display service) took it and its serial port is gone. "
             "If no braille display is used here, remove brltty (sudo apt remove brltty), then unplug the "
             "adapter and plug it in again.";
    case PortProblemKind::ModemManagerProbe:
      return where +
             " is being probed by ModemManager, which sends modem commands into it. Install the udev rule "
             "of the naructl package (" +
             std::string(kLatencyRulePath) +
             ") and plug the adapter in again, or stop ModemManager (sudo systemctl stop ModemManager).";
    case PortProblemKind::SlowAdapter: {
      // The tty name is the last path part of the device, e.g. /dev/ttyUSB0 gives ttyUSB0 for the
      // sysfs path in the command.
      const std::string tty = std::filesystem::path(problem.device).filename().string();
      return where + ": the adapter holds received bytes for " + std::to_string(problem.latencyTimerMs) +
             " ms (its latency timer) and the driver did not lower it: firmware updates will take about " +
             Times(FirmwareSlowdown(problem.latencyTimerMs)) + " times longer. The udev rule of the naructl package (" +
             std::string(kLatencyRulePath) +
             ") sets it to 1 ms when the adapter is plugged in; until then: echo 1 | sudo tee "
             "/sys/bus/usb-serial/devices/" +
             tty + "/latency_timer";
    }
    // OpenFailed leaves the switch and is told by its open error below.
    case PortProblemKind::OpenFailed: break;
  }
  if (problem.error == OpenError::Busy) {
    if (!problem.holders.empty())
      return where + " is busy: it is held by " + HoldersText(problem.holders) +
             ". Close that program so that the sensor can be looked for on this port.";
    return where +
           " is busy: another program is using it. Close that program so that the sensor "
           "can be looked for on this port.";
  }
  // Every error other than Busy, AccessDenied included, gets the permission advice.
  return where +
         " is there, but you do not have permission to open it. Add your user to the "
         "dialout group (sudo usermod -aG dialout $USER), then log out and log in again.";
}

}  // namespace naru
