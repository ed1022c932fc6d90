#pragma once
// Ports that exist but that the scan could not use, and adapters that other programs keep from
// us: the user can fix these, so they are told.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/platform/ProcessTable.h"
#include "link/platform/SerialDevice.h"
#include "link/platform/SerialInventory.h"

namespace naru {

enum class PortProblemKind : std::uint8_t {
  OpenFailed,         ///< the port could not be opened (`error` says why)
  AdapterTaken,       ///< a USB serial adapter is plugged in, but brltty took it and its port is gone
  ModemManagerProbe,  ///< ModemManager probes the port (and sends AT commands into it)
  SlowAdapter,        ///< the adapter holds received bytes longer than 1 ms
};

struct PortProblem {
  std::string port;                           ///< "COM1"; empty for an adapter without a port
  std::string device;                         ///< the device behind the name, links resolved: "/dev/ttyUSB0"
  OpenError error = OpenError::AccessDenied;  ///< OpenFailed: AccessDenied or Busy
  /// Busy: the other programs that have the device open, where this user may see them.
  std::vector<ProcessName> holders{};
  PortProblemKind kind = PortProblemKind::OpenFailed;
  std::string adapter{};   ///< AdapterTaken: the adapter's name ("USB Serial (QinHeng Electronics)")
  int latencyTimerMs = 0;  ///< SlowAdapter: the timer the driver kept

  friend bool operator==(const PortProblem&, const PortProblem&) = default;
};

using PortProblems = std::vector<PortProblem>;

/// True for the open failures that the user should hear about: a port that is there but may not
/// be opened, or that another program holds. A missing port and other failures stay silent.
[[nodiscard]] bool IsReportedOpenError(OpenError error) noexcept;

/// The problem of port `name` that failed to open with `error`; the device is the name's device
/// path with symbolic links resolved where they can be. A busy port names its holders.
[[nodiscard]] PortProblem MakePortProblem(const std::string& name, OpenError error);

/// What keeps adapters from being found although they are plugged in: a known USB serial adapter
/// without a port while brltty runs, and each of `ports` that ModemManager would probe while it
/// runs. `runs` tells whether a program of that name runs.
[[nodiscard]] PortProblems AdapterProblems(const SerialInventory& inventory, std::span<const int> ports,
                                           const std::function<bool(std::string_view)>& runs);
/// The same for the system as it is now.
[[nodiscard]] PortProblems CurrentAdapterProblems(std::span<const int> ports);

/// How many times longer a firmware update takes with the adapter's latency timer at
/// `latencyTimerMs` than at 1 ms. Each 16-byte record is three acknowledged exchanges at
/// 115200 bit/s (25 bytes sent, 3 acknowledgements back), and each acknowledgement waits out the
/// timer before it is passed on.
[[nodiscard]] double FirmwareSlowdown(int latencyTimerMs) noexcept;

/// The SlowAdapter problem of `info` on port `name` when its latency timer stayed above 1 ms.
[[nodiscard]] std::optional<PortProblem> SlowAdapterProblem(const std::string& name, const SerialDeviceInfo& info);

/// Reads the latency timer of the device behind port `name` (open it first: the port asks for
/// low latency on opening) and returns the advice the first time in this process that this device
/// keeps a timer above 1 ms; empty otherwise.
[[nodiscard]] std::optional<std::string> SlowAdapterNoticeOnce(const std::string& name);

/// What the user reads about a problem, in plain words with the fix: one line, no line breaks.
[[nodiscard]] std::string PortProblemAdvice(const PortProblem& problem);

/// The udev rule that the naructl package installs to set the latency timer to 1 ms.
inline constexpr std::string_view kLatencyRulePath = "/usr/lib/udev/rules.d/60-naru-serial-latency.rules";

}  // namespace naru
