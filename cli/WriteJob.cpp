#include "cli/WriteJob.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PasswordSource.h"
#include "cli/ProfileGroups.h"
#include "link/Operations.h"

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

int FinishWriteJob(const CommandArgs& args, const WriteJob& job, const WriteJobOutcome& outcome) {
  if (outcome.exitCode == kExitMismatch) {
    ReportError("the sensor on " + outcome.port + " (serial ID " + SerialText(outcome.serialId) +
                ") took the write, but what was read back differs in: " + JoinNames(outcome.differences));
  } else if (outcome.exitCode == kExitOk) {
    if (args.json) {
      PrintLine(JsonObject()
                    .Add("command", std::string(job.command))
                    .Add("port", outcome.portName)
                    .Add("serialId", SerialText(outcome.serialId))
                    .Add("result", "ok")
                    .AddNumberText("verified", outcome.verified ? "true" : "false")
                    .str());
    } else {
      const std::string name = job.op < kOperationCount ? std::string(OperationTable[job.op].name) : "write";
      PrintLine(name + " is done: sensor " + SerialText(outcome.serialId) + " on " + outcome.port +
                (outcome.verified ? "; " + std::string(job.verifiedWhat) : "; not verified (--no-verify)"));
    }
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

  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  WriteJobOutcome outcome;
  outcome.port = session.Where();
  outcome.portName = session.link().sensor.portName();
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  {
    const RecordData loaded = session.link().records.Snapshot();
    outcome.serialId = loaded.params.device.serialId;
    if (!MatchesSensorPassword(*obtained.password, loaded.params.password)) {
      ReportError("the password from " + std::string(obtained.password->source) +
                  " is not the one of the sensor on " + outcome.port + "; nothing was written");
      return kExitPassword;
    }
  }
  if (job.prepare)
    if (const int rc = job.prepare(session); rc != kExitOk) return rc;

  const RecordData intended = session.link().records.Snapshot();
  if (const int rc = session.RunOperation(job.op); rc != kExitOk) return rc;
  if (HasFlag(args, "--no-verify") || !job.verify) {
    outcome.exitCode = kExitOk;
    return FinishWriteJob(args, job, outcome);
  }
  if (const int rc = job.verify(session, intended, outcome.differences); rc != kExitOk) return rc;
  outcome.verified = true;
  outcome.exitCode = outcome.differences.empty() ? kExitOk : kExitMismatch;
  return FinishWriteJob(args, job, outcome);
}

}  // namespace naru::cli
