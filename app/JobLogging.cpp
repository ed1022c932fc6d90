/*
 * Turns each sensor write into one job-log entry. A write's start records what it sends and, when
 * the serial matches, the settings the window last took the sensor to hold. Its end (LogWrite) or
 * the window's close (Abandon) turns that record into an entry whose changes carry per-group
 * states. After each logged write, Holds updates that remembered state so the next save's changes
 * are measured against it. Firmware runs are logged separately, on the updater's own thread.
 */
#include "app/JobLogging.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "app/TableTransfer.h"
#include "firmware/core/UpgradeWorker.h"
#include "joblog/JobLog.h"
#include "joblog/RecoveredSensor.h"
#include "joblog/SensorJobs.h"
#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/SensorLink.h"

namespace naru::app {

std::string_view WindowOperationName(std::uint8_t op) {
  // The table write is named here; every other op takes the link's name, which is empty for one
  // that only reads.
  if (op == kTableWriteOp) return joblog::kOpSaveCalibrationTable;
  return joblog::WriteOperationName(op);
}

void JobLogging::OnOperation(std::uint8_t op, std::uint8_t phase) {
  if (op == OP_LOAD_PROFILE && phase == PHASE_DONE) {
    // A finished load replaces the baseline that later writes are compared with.
    onSensor_ = link_.records.Snapshot().params;
    return;
  }
  if (phase == PHASE_STARTED && !joblog::WriteOperationName(op).empty()) Begin(op, link_.records.Snapshot());
}

void JobLogging::Begin(std::uint8_t op, const RecordData& sent) {
  RunningWrite running{op, sent, std::nullopt};
  // The baseline is attached only for the same serial: a form loaded from sensor A and sent to B
  // leaves `before` empty, so its changes stay unknown.
  if (onSensor_ && onSensor_->device.serialId == sent.params.device.serialId) running.before = onSensor_;
  running_.push_back(std::move(running));
}

std::optional<RunningWrite> JobLogging::Take(std::uint8_t op) {
  // Several running writes of one op are taken oldest first, since Begin appends and the search
  // starts at the front.
  const auto it = std::find_if(running_.begin(), running_.end(), [op](const RunningWrite& r) { return r.op == op; });
  if (it == running_.end()) return std::nullopt;
  RunningWrite running = std::move(*it);
  running_.erase(it);
  return running;
}

void JobLogging::LogWrite(std::string_view operation, const RunningWrite& write, const WriteOutcome& outcome,
                          const std::vector<std::string>& differing, const std::string& note,
                          const std::optional<RecordData>& readBack) {
  joblog::Job job;
  job.program = kWindowProgramName;
  job.operation = operation;
  job.serial = joblog::SerialText(write.sent.params.device.serialId);
  job.port = link_.sensor.portName();
  job.result = joblog::ResultOf(outcome, !differing.empty());
  job.error = note;
  // A password change is logged without its values; other writes list settings only when the
  // earlier state is known.
  if (write.op == OP_SAVE_PASSWORD) {
    job.PasswordChanged();
  } else if (write.before) {
    // Compared with the sensor's own settings as read; unknown when they belong to another sensor.
    job.changes = joblog::SettingsChanges(*write.before, write.sent.params);
  }
  joblog::StampStates(job.changes, outcome);
  // A refused write changed nothing on the sensor, so its per-setting list would mislead.
  if (job.result == joblog::kResultRefused) job.changes.clear();  // nothing reached the sensor
  // The baseline is updated even when no log is attached, because later saves still need it.
  Holds(write, outcome, readBack);
  Append(std::move(job));
}

void JobLogging::Abandon(const std::string& note) {
  while (!running_.empty()) {
    RunningWrite running = std::move(running_.front());
    running_.pop_front();
    // Nobody can tell how far it came: every group it sends is unknown.
    WriteOutcome outcome =
        running.op == kTableWriteOp ? WriteOutcome{kTableWriteOp, {}, true} : UnsentOutcome(running.op);
    // The table write's account has no groups of its own, so its single table group is added
    // before every state is forced to unknown.
    if (running.op == kTableWriteOp) outcome.groups.push_back({FMT_SET_CALIB_TABLE, GroupState::Unknown, 0, false});
    for (GroupOutcome& group : outcome.groups) group.state = GroupState::Unknown;
    outcome.stopped = true;
    joblog::Job job;
    job.program = kWindowProgramName;
    job.operation = WindowOperationName(running.op);
    job.serial = joblog::SerialText(running.sent.params.device.serialId);
    job.port = link_.sensor.portName();
    job.result = joblog::kResultStopped;
    job.error = note;
    if (running.op == OP_SAVE_PASSWORD) job.PasswordChanged();
    else if (running.before) job.changes = joblog::SettingsChanges(*running.before, running.sent.params);
    joblog::StampStates(job.changes, outcome);
    Append(std::move(job));
  }
}

void JobLogging::Holds(const RunningWrite& write, const WriteOutcome& outcome,
                       const std::optional<RecordData>& readBack) {
  const std::uint32_t serial = write.sent.params.device.serialId;
  if (write.op == kTableWriteOp) {
    // The table alone: the rest of the sent records is the form, not what the sensor holds.
    if (readBack) TableOnSensor(serial, readBack->params.calib);
    else if (const GroupOutcome* table = outcome.Find(FMT_SET_CALIB_TABLE);
             table && table->state == GroupState::Written)
      TableOnSensor(serial, write.sent.params.calib);
    return;
  }
  if (write.op == OP_FACTORY_RESET) {
    // Only when something may have reached the sensor; a reset that wrote nothing keeps the
    // baseline.
    if (!outcome.NothingWritten()) onSensor_.reset();  // factory values, which the window has not read
    return;
  }
  if (readBack && readBack->params.device.serialId == serial) {
    onSensor_ = readBack->params;
    return;
  }
  if (!onSensor_ || onSensor_->device.serialId != serial) return;
  // Without a read-back, each group marked written is copied from the sent block into the
  // baseline; unknown and unwritten groups keep their old bytes.
  auto* to = reinterpret_cast<std::uint8_t*>(&*onSensor_);
  const auto* from = reinterpret_cast<const std::uint8_t*>(&write.sent.params);
  for (const GroupOutcome& group : outcome.groups) {
    if (group.state != GroupState::Written || group.fmt == FMT_SET_NEW_PASSWORD) continue;
    const FmtEntry* row = FindFmt(group.fmt, DIR_WRITE);
    // Format rows give offsets within RecordData. For example, a row at kParams+4 with length 2
    // copies bytes 4 and 5 of the ParameterBlock, and rows reaching outside the block are skipped.
    constexpr std::size_t kParams = offsetof(RecordData, params);
    if (row == nullptr || std::cmp_less(row->offset, kParams) ||
        std::cmp_greater(row->offset + row->length, kParams + sizeof(ParameterBlock)))
      continue;
    const std::size_t at = row->offset - kParams;
    std::memcpy(to + at, from + at, row->length);
  }
}

void JobLogging::TableOnSensor(std::uint32_t serialId, const CalibTable& table) {
  if (onSensor_ && onSensor_->device.serialId == serialId) onSensor_->calib = table;
}

void JobLogging::Append(joblog::Job job) {
  if (logged_) logged_(job);
  if (log_ == nullptr) return;
  // The ticket is passed to the listener so a visible log dialog can reload up to this entry.
  const std::uint64_t ticket = log_->Append(std::move(job));
  if (appended_) appended_(ticket);
}

void LogFirmwareRuns(CFirmwareUpdater& updater, joblog::JobLog& log) {
  updater.SetRunEndedListener([&log](const FirmwareRunReport& report) {
    joblog::Job job = joblog::FirmwareJob(report, kWindowProgramName);
    joblog::NameRecoveredSensor(job, log.path());
    // Committed before the run counts as ended, so that a recovery started right after it finds
    // this entry (on the run's thread: the window does not wait for it).
    (void)log.WaitFor(log.Append(std::move(job)));
  });
}

}  // namespace naru::app
