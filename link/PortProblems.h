#pragma once
// Ports that exist but that the scan could not use: the user can fix these, so they are told.
#include <string>
#include <vector>

#include "link/platform/SerialDevice.h"

namespace naru {

struct PortProblem {
  std::string port;                           ///< "COM1"
  std::string device;                         ///< the device behind the name, links resolved: "/dev/ttyUSB0"
  OpenError error = OpenError::AccessDenied;  ///< AccessDenied or Busy

  friend bool operator==(const PortProblem&, const PortProblem&) = default;
};

using PortProblems = std::vector<PortProblem>;

/// True for the open failures that the user should hear about: a port that is there but may not
/// be opened, or that another program holds. A missing port and other failures stay silent.
[[nodiscard]] bool IsReportedOpenError(OpenError error) noexcept;

/// The problem of port `name` that failed to open with `error`; the device is the name's device
/// path with symbolic links resolved where they can be.
[[nodiscard]] PortProblem MakePortProblem(const std::string& name, OpenError error);

/// What the user reads about a problem, in plain words with the fix: one line, no line breaks.
[[nodiscard]] std::string PortProblemAdvice(const PortProblem& problem);

}  // namespace naru
