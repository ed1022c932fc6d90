#include "link/PortProblems.h"

#include <filesystem>

#include "link/PortNames.h"

namespace naru {

bool IsReportedOpenError(OpenError error) noexcept {
  return error == OpenError::AccessDenied || error == OpenError::Busy;
}

PortProblem MakePortProblem(const std::string& name, OpenError error) {
  std::string device = PortDevicePath(name).value_or(name);
  // With a port folder the name is a link (COM1 -> /dev/ttyUSB0): the user knows the device.
  std::error_code failed;
  const auto resolved = std::filesystem::canonical(device, failed);
  if (!failed) device = resolved.string();
  return PortProblem{name, std::move(device), error};
}

std::string PortProblemAdvice(const PortProblem& problem) {
  const std::string where = problem.port + " (" + problem.device + ")";
  if (problem.error == OpenError::Busy)
    return where +
           " is busy: another program is using it. Close that program so that the sensor "
           "can be looked for on this port.";
  return where +
         " is there, but you do not have permission to open it. Add your user to the "
         "dialout group (sudo usermod -aG dialout $USER), then log out and log in again.";
}

}  // namespace naru
