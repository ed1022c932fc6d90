#include "app/JobLogging.h"

#include <algorithm>

#include "firmware/core/UpgradeWorker.h"
#include "joblog/JobLog.h"
#include "joblog/SensorJobs.h"
#include "link/SensorLink.h"

namespace naru::app {

void JobLogging::OnOperation(std::uint8_t op, std::uint8_t phase) {
  if (log_ == nullptr) return;
  if (op == OP_LOAD_PROFILE && phase == PHASE_DONE) {
    onSensor_ = link_.records.Snapshot().params;
    return;
  }
  if (joblog::WriteOperationName(op).empty()) return;
  if (phase == PHASE_STARTED) Started(op);
  else Ended(op, phase == PHASE_DONE);
}

void JobLogging::TableOnSensor(std::uint32_t serialId, const CalibTable& table) {
  if (onSensor_ && onSensor_->device.serialId == serialId) onSensor_->calib = table;
}

void JobLogging::Append(joblog::Job job) {
  if (log_ == nullptr) return;
  const std::uint64_t ticket = log_->Append(std::move(job));
  if (appended_) appended_(ticket);
}

void JobLogging::Started(std::uint8_t op) {
  // The records hold what the operation writes: the window stored the form before starting it.
  const RecordData records = link_.records.Snapshot();
  Running running{op, {}, records.params};
  running.job.program = kWindowProgramName;
  running.job.operation = joblog::WriteOperationName(op);
  running.job.serial = joblog::SerialText(records.params.device.serialId);
  running.job.port = link_.sensor.portName();
  running_.push_back(std::move(running));
}

void JobLogging::Ended(std::uint8_t op, bool succeeded) {
  const auto it = std::find_if(running_.begin(), running_.end(), [op](const Running& r) { return r.op == op; });
  if (it == running_.end()) return;
  Running running = std::move(*it);
  running_.erase(it);
  joblog::Job& job = running.job;
  job.result = succeeded ? joblog::kResultOk : joblog::kResultFailed;
  if (!succeeded) job.error = std::string(OperationTable[op].name) + " failed";

  if (op == OP_SAVE_PASSWORD) {
    job.PasswordChanged();
  } else if (op == OP_SAVE_PROFILE || op == OP_SAVE_PROFILE_KEEP_BAUD) {
    // Compared with the sensor's own settings as read; unknown when they belong to another sensor.
    if (onSensor_ && onSensor_->device.serialId == running.written.device.serialId)
      job.changes = joblog::SettingsChanges(*onSensor_, running.written);
    if (succeeded) onSensor_ = running.written;
  } else if (op == OP_FACTORY_RESET && succeeded) {
    onSensor_.reset();  // the sensor now holds its factory values, which the window has not read
  }
  Append(std::move(job));
}

void LogFirmwareRuns(CFirmwareUpdater& updater, joblog::JobLog& log) {
  updater.SetRunEndedListener(
      [&log](const FirmwareRunReport& report) { log.Append(joblog::FirmwareJob(report, kWindowProgramName)); });
}

}  // namespace naru::app
