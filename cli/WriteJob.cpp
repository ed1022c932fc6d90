#include "cli/WriteJob.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "cli/Interrupt.h"
#include "cli/JobRecording.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PasswordSource.h"
#include "cli/PortRunner.h"
#include "cli/platform/Terminal.h"
#include "joblog/SensorJobs.h"
#include "link/Codes.h"
#include "link/Operations.h"
#include "settings/ProfileGroups.h"
#include "settings/WriteAccount.h"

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

}  // namespace

int Confirm(const CommandArgs& args, std::string_view question) {
  if (question.empty() || HasFlag(args, "--yes")) return kExitOk;
  if (!platform::IsTerminal(platform::StandardStream::Input) ||
      !platform::IsTerminal(platform::StandardStream::Error)) {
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
  platform::WriteError(prompt);
  std::string answer;
  for (char c = 0; platform::ReadInputByte(c) == 1 && c != '\n';) answer += c;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();  // a Windows console's line end
  if (IsYes(answer)) return kExitOk;
  ReportError("not confirmed: nothing was written");
  return kExitUsage;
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

/// How long a read back after a failed or stopped write may take before its unknown settings
/// are left unknown: long enough for a profile at 1200 bit/s, short enough for a user who has
/// asked to stop.
constexpr std::chrono::seconds kResolveWithin{5};

/// What became of a job on one sensor.
struct JobRun {
  std::string where;     ///< "COM3 at 19200 bit/s"
  std::string portName;  ///< "COM3"
  std::uint32_t serialId = 0;
  bool serialKnown = false;
  RecordData loaded{};    ///< the settings as loaded before the write
  RecordData intended{};  ///< the records as the write sent them
  bool wrote = false;     ///< the write was started: `account` tells what it did
  WriteOutcome account;   ///< per group, resolved by a read back as far as one could be made
  bool verified = false;
  std::vector<std::string> differences;
  std::string result;  ///< the word for the result, the same in the output and the log
  int exitCode = kExitFailure;
};

std::string OperationText(std::uint8_t op) {
  return op < kOperationCount ? std::string(OperationTable[op].name) : std::string("write");
}

/// The account reduced to the groups that carry a change: a group that sends what the sensor
/// held already leaves it as intended whether or not it was sent. A refused authorization stays,
/// as the reason nothing was written. The whole account when no group carries a change (the
/// same settings written again, or an operation whose effect only the sensor knows).
WriteOutcome ChangedGroups(const WriteOutcome& account, const RecordData& loaded, const RecordData& intended) {
  WriteOutcome changed = account;
  changed.groups.clear();
  for (const GroupOutcome& group : account.groups) {
    WriteOutcome probe;
    probe.groups.push_back(group);
    probe.groups.front().state = GroupState::Unknown;
    // "Written" when the loaded settings already hold what was sent: no change in this group.
    settings::ResolveByReadBack(probe, intended, loaded);
    const bool unchanged = probe.groups.front().state == GroupState::Written;
    if (!unchanged || (group.state == GroupState::Refused && group.authorizationRefused))
      changed.groups.push_back(group);
  }
  if (changed.groups.empty()) return account;
  if (changed.AllWritten()) changed.stopped = false;  // stopped after every change was made
  return changed;
}

int ExitCodeOf(std::string_view result) {
  if (result == joblog::kResultOk) return kExitOk;
  if (result == joblog::kResultMismatch) return kExitMismatch;
  if (result == joblog::kResultRefused) return kExitPassword;
  if (result == joblog::kResultPartlyWritten) return kExitPartlyWritten;
  if (result == joblog::kResultStopped) return kExitInterrupted;
  return kExitFailure;
}

/// The changes the job meant, each with where it stands on the sensor. None for a refused
/// password: nothing was written, and the log keeps no changes for it.
std::vector<joblog::Change> ChangesOf(const WriteJob& job, const JobRun& run) {
  std::vector<joblog::Change> changes;
  if (!run.wrote || run.result == joblog::kResultRefused) return changes;
  if (job.op == OP_SAVE_PASSWORD) changes.push_back({"Password", "password", "", "changed", {}});
  else changes = joblog::SettingsChanges(run.loaded.params, run.intended.params);
  joblog::StampStates(changes, run.account);
  return changes;
}

/// The job log's entry for a job that reached the sensor.
joblog::Job LoggedJob(const WriteJob& job, const JobRun& run, std::vector<joblog::Change> changes,
                      const std::string& error) {
  joblog::Job logged;
  logged.serial = joblog::SerialText(run.serialId);
  logged.port = run.portName;
  logged.operation =
      std::string(job.loggedOperation.empty() ? joblog::WriteOperationName(job.op) : job.loggedOperation);
  if (logged.operation.empty()) logged.operation = std::string(job.command);
  logged.result = run.result;
  if (run.result != joblog::kResultOk) logged.error = error;
  logged.changes = std::move(changes);
  return logged;
}

/// Why a write ended before its last group, from its account as the sensor answered it.
std::string WhyWriteFailed(const WriteOutcome& account) {
  if (account.stopped) return "stopped on request after the exchange in progress";
  const std::string refusal = settings::RefusalText(account);
  if (!refusal.empty()) return refusal;
  for (const GroupOutcome& group : account.groups)
    if (group.state == GroupState::Unknown) return "no valid answer to the write of " + settings::GroupName(group.fmt);
  return "the sensor did not answer";
}

/// Reads back what a write that failed or was stopped left on the sensor and turns its unknown
/// groups into written or not written; bounded by kResolveWithin, skipped by a second interrupt.
/// The groups stay unknown (reported) when the sensor cannot be read back or another one answers.
void ResolveUnknowns(Session& session, JobRun& run) {
  if (!run.account.AnyUnknown()) return;
  if (interrupt::Insisted()) {
    session.Fail("not read back (interrupted again): the settings sent without an answer stay unknown");
    return;
  }
  session.StartResolving(kResolveWithin);
  RecordData expected = run.intended;
  const GroupOutcome* speed = run.account.Find(FMT_SET_BAUD_RATE);
  if (speed == nullptr || speed->state == GroupState::NotWritten || speed->state == GroupState::Refused)
    expected.params.device.sensorBaudRate = session.link().sensor.baudRate();  // still answers where it did
  std::vector<std::string> ignored;
  const int rc = ReadBackProfile(session, expected, ignored);
  const RecordData readBack = session.link().records.Snapshot();
  if (rc != kExitOk) {
    session.Fail(std::string(interrupt::Insisted() ? "not read back (interrupted again)" : "could not be read back") +
                 ": the settings sent without an answer stay unknown");
  } else if (readBack.params.device.serialId != run.serialId) {
    session.Fail("another sensor answered the read back: the settings sent without an answer stay unknown");
  } else {
    settings::ResolveByReadBack(run.account, run.intended, readBack);
  }
}

/// The result for the output: the same keys whatever happened, in single and batch mode.
void FillResult(const WriteJob& job, const JobRun& run, const std::vector<joblog::Change>& changes,
                const Session& session, SensorResult& result) {
  const std::string& error = session.Failures();
  std::vector<JsonObject> rows;
  for (const joblog::Change& change : changes)
    rows.push_back(JsonObject()
                       .Add("group", change.group)
                       .Add("name", change.name)
                       .Add("old", change.oldValue)
                       .Add("new", change.newValue)
                       .Add("state", change.state));
  result.result = run.result;
  result.printAlways = true;
  result.json.Add("port", run.portName)
      .Add("serial", run.serialKnown ? SerialText(run.serialId) : std::string())
      .Add("result", run.result)
      .Add("error", error)
      .Add("command", std::string(job.command))
      .AddBool("verified", run.verified)
      .Add("account", run.wrote ? settings::AccountText(run.account) : std::string())
      .AddObjects("changes", rows);
  if (run.result == joblog::kResultOk)
    result.text.push_back(OperationText(job.op) + " is done: sensor " + SerialText(run.serialId) + " on " + run.where +
                          (run.verified                             ? "; " + std::string(job.verifiedWhat)
                           : HasFlag(session.args(), "--no-verify") ? "; not verified (--no-verify)"
                                                                    : "; not verified"));
}

/// The account in words, after everything else the command prints about the sensor.
void AddAccountText(const JobRun& run, SensorResult& result) {
  if (run.wrote)
    for (std::string& line : settings::AccountLines(run.account)) result.text.push_back(std::move(line));
}

/// The job on one sensor that `session` is to find: load, password check, prepare, write, read
/// back; the result in `result` whatever happened once the sensor answered, and a job log entry
/// once anything could have been written (or the password was refused).
int WriteOneSensor(Session& session, const WriteJob& job, const SensorPassword& password, SensorResult& result) {
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  JobRun run;
  run.where = session.Where();
  run.portName = session.link().sensor.portName();
  const auto endBeforeWriting = [&](int rc) {
    run.exitCode = rc;
    run.result = std::string(ResultName(rc));
    FillResult(job, run, {}, session, result);
    return rc;
  };
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) {
    if (rc == kExitInterrupted) session.Fail("interrupted on " + run.where + " before anything was written");
    return endBeforeWriting(rc);
  }
  run.loaded = session.link().records.Snapshot();
  run.serialId = run.loaded.params.device.serialId;
  run.serialKnown = true;
  if (!MatchesSensorPassword(password, run.loaded.params.password)) {
    session.Fail("the password from " + std::string(password.source) + " is not the one of the sensor on " + run.where +
                 "; nothing was written");
    run.result = std::string(joblog::kResultRefused);
    run.exitCode = kExitPassword;
    RecordJob(LoggedJob(job, run, {}, session.Failures()));
    FillResult(job, run, {}, session, result);
    return kExitPassword;
  }
  if (job.prepare)
    if (const int rc = job.prepare(session); rc != kExitOk) return endBeforeWriting(rc);
  if (interrupt::Requested()) {
    session.Fail("interrupted on " + run.where + " before anything was written");
    return endBeforeWriting(kExitInterrupted);
  }

  run.intended = session.link().records.Snapshot();
  run.wrote = true;
  const int wrote = session.RunWrite(job.op, run.account);
  bool interrupted = wrote == kExitInterrupted;
  if (wrote == kExitOk) {
    if (job.verify && !HasFlag(session.args(), "--no-verify")) {
      const int rc = job.verify(session, run.intended, run.differences);
      run.verified = rc == kExitOk;
      interrupted = rc == kExitInterrupted;
      if (rc != kExitOk)
        session.Fail("the sensor on " + run.where + " took every setting, but " +
                     (interrupted ? "the read back was interrupted" : "reading them back failed") + ": not verified");
    }
  } else {
    session.Fail(OperationText(job.op) + " on " + run.where + " (sensor " + SerialText(run.serialId) +
                 "): " + WhyWriteFailed(run.account));
    ResolveUnknowns(session, run);
  }
  const WriteOutcome judged = ChangedGroups(run.account, run.loaded, run.intended);
  run.result = std::string(joblog::ResultOf(judged, !run.differences.empty()));
  if (run.result == joblog::kResultMismatch)
    session.Fail("the sensor on " + run.where + " (serial ID " + SerialText(run.serialId) +
                 ") took the write, but what was read back differs in: " + settings::JoinNames(run.differences));
  run.exitCode = interrupted ? kExitInterrupted : ExitCodeOf(run.result);

  std::vector<joblog::Change> changes = ChangesOf(job, run);
  // Logged before the result is printed: a result a script has seen is in the log.
  std::string logError = session.Failures();
  if (run.result == joblog::kResultMismatch) logError = "read back differs in: " + settings::JoinNames(run.differences);
  RecordJob(LoggedJob(job, run, changes, logError));
  FillResult(job, run, changes, session, result);
  if (run.result == joblog::kResultOk && job.report)
    job.report(session, run.verified ? session.link().records.Snapshot() : run.intended, result);
  AddAccountText(run, result);
  return run.exitCode;
}

}  // namespace

int RunWriteJob(const CommandArgs& given, const WriteJob& job) {
  if (const int rc = Confirm(given, job.confirmQuestion); rc != kExitOk) return rc;
  PasswordOutcome obtained = ObtainPassword(given);
  if (!obtained.password) {
    ReportError(obtained.error);
    return kExitPassword;
  }
  if (job.beforeConnect)
    if (const int rc = job.beforeConnect(); rc != kExitOk) return rc;
  // Never the wrong sensor: with several on the ports and none named, nothing is written. Looked
  // at once everything that needs no sensor was checked, so that a refusal sends nothing.
  int chosen = 0;
  if (const int rc = ChooseTheOnlySensor(given, chosen); rc != kExitOk) return rc;
  CommandArgs args = given;
  if (chosen != 0) args.port = chosen;
  // The same password and the same job for every sensor of a batch, each on its own session.
  return RunOnSensors(args, [&](Session& session, SensorResult& result) {
    return WriteOneSensor(session, job, *obtained.password, result);
  });
}

}  // namespace naru::cli
