#include "cli/WriteJob.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/JobRecording.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PasswordSource.h"
#include "cli/PortRunner.h"
#include "joblog/SensorJobs.h"
#include "link/Operations.h"
#include "settings/ProfileGroups.h"

namespace naru::cli {
namespace {

std::string SerialText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", serial);
  return text;
}

bool IsYes(std::string answer) {
  for (char& c : answer) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return answer == "y" || answer == "yes";
}

/// The job log's entry for a job that reached the sensor: what it changed, and how it ended.
joblog::Job LoggedJob(const WriteJob& job, const WriteJobOutcome& outcome) {
  joblog::Job logged;
  logged.serial = joblog::SerialText(outcome.serialId);
  logged.port = outcome.portName;
  logged.operation = std::string(joblog::WriteOperationName(job.op));
  if (logged.operation.empty()) logged.operation = std::string(job.command);
  logged.result = std::string(outcome.exitCode == kExitOk         ? joblog::kResultOk
                              : outcome.exitCode == kExitMismatch ? joblog::kResultMismatch
                                                                  : joblog::kResultFailed);
  if (outcome.exitCode == kExitMismatch)
    logged.error = "read back differs in: " + settings::JoinNames(outcome.differences);
  if (outcome.exitCode != kExitOk && outcome.exitCode != kExitMismatch) logged.error = outcome.error;
  if (job.op == OP_SAVE_PASSWORD) logged.PasswordChanged();
  else logged.changes = joblog::SettingsChanges(outcome.before, outcome.intended);
  return logged;
}

}  // namespace

int Confirm(const CommandArgs& args, std::string_view question) {
  if (question.empty() || HasFlag(args, "--yes")) return kExitOk;
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDERR_FILENO) == 0) {
    ReportError("this command asks for confirmation and there is no terminal to ask on; add --yes to confirm");
    return kExitUsage;
  }
  std::string prompt;
  for (const char c : question) {
    const bool blank = c == '\r' || c == '\n' || c == ' ';
    if (!blank) prompt += c;
    else if (!prompt.empty() && prompt.back() != ' ') prompt += ' ';  // the window's line break, on one line
  }
  prompt += " [y/N] ";
  (void)!::write(STDERR_FILENO, prompt.data(), prompt.size());
  std::string answer;
  for (char c = 0; ::read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) answer += c;
  if (IsYes(answer)) return kExitOk;
  ReportError("not confirmed: nothing was written");
  return kExitFailure;
}

int ReadBackProfile(Session& session, const RecordData& intended, std::vector<std::string>& differences) {
  const std::uint32_t speed = intended.params.device.sensorBaudRate;
  const bool keepsSpeed = intended.params.fwVersion.major == 1 && intended.params.fwVersion.minor == 0;
  if (!keepsSpeed && speed != session.link().sensor.baudRate()) {
    // The sensor answers at its new line speed from now on: look for it again.
    session.link().sensor.ClosePort();
    if (const int rc = session.Connect(); rc != kExitOk) return rc;
  }
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  const std::uint32_t serial = session.link().records.Snapshot().params.device.serialId;
  if (serial != intended.params.device.serialId)
    differences.push_back("serial ID (another sensor, " + SerialText(serial) + ", answered)");
  return kExitOk;
}

int ReadBackSavedGroups(Session& session, const RecordData& intended, std::vector<std::string>& differences) {
  if (const int rc = ReadBackProfile(session, intended, differences); rc != kExitOk) return rc;
  for (std::string& group : settings::DifferingGroups(intended, session.link().records.Snapshot()))
    differences.push_back(std::move(group));
  return kExitOk;
}

namespace {

/// The job on one sensor that `session` is to find: load, password check, prepare, write,
/// read back. A job that fails after the write started is logged too.
int WriteOneSensor(Session& session, const WriteJob& job, const SensorPassword& password, SensorResult& result) {
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  WriteJobOutcome outcome;
  outcome.port = session.Where();
  outcome.portName = session.link().sensor.portName();
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  const RecordData loaded = session.link().records.Snapshot();
  outcome.serialId = loaded.params.device.serialId;
  outcome.before = loaded.params;
  if (!MatchesSensorPassword(password, loaded.params.password)) {
    session.Fail("the password from " + std::string(password.source) + " is not the one of the sensor on " +
                 outcome.port + "; nothing was written");
    return kExitPassword;
  }
  if (job.prepare)
    if (const int rc = job.prepare(session); rc != kExitOk) return rc;

  const RecordData intended = session.link().records.Snapshot();
  outcome.intended = intended.params;
  if (const int rc = session.RunOperation(job.op); rc != kExitOk) {
    outcome.exitCode = rc;
    outcome.error = "the write did not end";
    RecordJob(LoggedJob(job, outcome));
    return rc;
  }
  if (HasFlag(session.args(), "--no-verify") || !job.verify) {
    outcome.exitCode = kExitOk;
    const int rc = FinishWriteJob(session, job, outcome, result);
    if (rc == kExitOk && job.report) job.report(session, intended, result);
    return rc;
  }
  if (const int rc = job.verify(session, intended, outcome.differences); rc != kExitOk) {
    outcome.exitCode = rc;
    outcome.error = "the read back after the write failed";
    RecordJob(LoggedJob(job, outcome));
    return rc;
  }
  outcome.verified = true;
  outcome.exitCode = outcome.differences.empty() ? kExitOk : kExitMismatch;
  const int rc = FinishWriteJob(session, job, outcome, result);
  if (rc == kExitOk && job.report) job.report(session, session.link().records.Snapshot(), result);
  return rc;
}

}  // namespace

int FinishWriteJob(Session& session, const WriteJob& job, const WriteJobOutcome& outcome, SensorResult& result) {
  RecordJob(LoggedJob(job, outcome));
  if (outcome.exitCode == kExitMismatch) {
    session.Fail("the sensor on " + outcome.port + " (serial ID " + SerialText(outcome.serialId) +
                 ") took the write, but what was read back differs in: " + settings::JoinNames(outcome.differences));
  } else if (outcome.exitCode == kExitOk) {
    result.json.Add("command", std::string(job.command))
        .Add("port", outcome.portName)
        .Add("serialId", SerialText(outcome.serialId))
        .Add("result", "ok")
        .AddBool("verified", outcome.verified);
    const std::string name = job.op < kOperationCount ? std::string(OperationTable[job.op].name) : "write";
    result.text.push_back(name + " is done: sensor " + SerialText(outcome.serialId) + " on " + outcome.port +
                          (outcome.verified ? "; " + std::string(job.verifiedWhat) : "; not verified (--no-verify)"));
  }
  return outcome.exitCode;
}

int RunWriteJob(const CommandArgs& args, const WriteJob& job) {
  if (const int rc = Confirm(args, job.confirmQuestion); rc != kExitOk) return rc;
  PasswordOutcome obtained = ObtainPassword(args);
  if (!obtained.password) {
    ReportError(obtained.error);
    return kExitPassword;
  }
  if (job.beforeConnect)
    if (const int rc = job.beforeConnect(); rc != kExitOk) return rc;
  // The same password and the same job for every sensor of a batch, each on its own session.
  return RunOnSensors(args, [&](Session& session, SensorResult& result) {
    return WriteOneSensor(session, job, *obtained.password, result);
  });
}

}  // namespace naru::cli
