#include "joblog/RecoveredSensor.h"

#include <memory>

#include "joblog/JobDatabase.h"
#include "joblog/SensorJobs.h"

namespace naru::joblog {

std::string SerialLeftInBootloader(const std::vector<Job>& jobs, std::string_view port) {
  if (port.empty()) return {};
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
    if (it->port != port) continue;
    // Only the newest job on the port counts: any later one met whatever is there now.
    const bool firmwareRun = it->operation == kOpFirmwareUpdate || it->operation == kOpFirmwareRecovery;
    if (!firmwareRun || it->result == kResultOk || !std::string_view(it->error).ends_with(kLeftInBootloader)) return {};
    return it->serial;
  }
  return {};
}

void NameRecoveredSensor(Job& job, const std::string& logPath) {
  if (job.operation != kOpFirmwareRecovery || job.port.empty() || !job.serial.empty() || logPath.empty()) return;
  std::string error;
  const std::unique_ptr<JobDatabase> database = JobDatabase::OpenReadOnly(logPath, error);
  std::vector<Job> jobs;
  if (!database || !database->Query({}, jobs, error)) return;  // no log yet: nobody can tell
  job.serial = SerialLeftInBootloader(jobs, job.port);
}

}  // namespace naru::joblog
