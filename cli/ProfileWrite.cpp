/*
 * Gives every profile-writing command the same three steps in a fixed order. ConnectAndLoadProfile
 * fills the session's records from the sensor, CheckPassword compares against the password in
 * those records, and SaveProfileAndVerify puts the new block into the records, saves it, then
 * reloads and compares unless --no-verify is given. The reload follows a changed line speed by
 * searching for the sensor again. Each result after the save has started goes to the job log, and
 * each failure is reported through session.Fail.
 */
#include "cli/ProfileWrite.h"

#include <cstdio>

#include "cli/JobRecording.h"
#include "cli/Output.h"
#include "cli/PasswordSource.h"
#include "joblog/SensorJobs.h"
#include "link/Operations.h"

namespace naru::cli {
namespace {

// Eight uppercase hex digits, zero-padded: 0x1A2B gives "00001A2B".
std::string SerialText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", serial);
  return text;
}

}  // namespace

// A failed Connect is returned as it stands, and no load is tried.
int ConnectAndLoadProfile(Session& session) {
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  return session.RunOperation(OP_LOAD_PROFILE);
}

int CheckPassword(Session& session, const CommandArgs& args) {
  // Reads whatever the last load left in the records, so this must follow ConnectAndLoadProfile.
  const ParameterBlock params = session.link().records.Snapshot().params;
  const PasswordOutcome given = ObtainPassword(args);
  if (!given.password) {
    session.Fail(given.error);
    return kExitPassword;
  }
  if (!MatchesSensorPassword(*given.password, params.password)) {
    session.Fail("the password from " + std::string(given.password->source) + " is not the one of the sensor on " +
                 session.Where() + "; nothing was written");
    return kExitPassword;
  }
  return kExitOk;
}

// The line speed and `before` are taken before Edit replaces the records' params with `block`.
int SaveProfileAndVerify(Session& session, const CommandArgs& args, const ParameterBlock& block,
                         const ReadBackCheck& check, ParameterBlock& result) {
  const std::uint32_t lineSpeed = session.link().sensor.baudRate();
  const ParameterBlock before = session.link().records.Snapshot().params;
  // Every save that reached the sensor goes into the job log, with what it changed.
  const auto logged = [&](std::string_view outcome, std::string error) {
    joblog::Job job;
    job.serial = joblog::SerialText(before.device.serialId);
    job.port = session.link().sensor.portName();
    job.operation = std::string(joblog::kOpSaveProfile);
    job.result = std::string(outcome);
    job.error = std::move(error);
    job.changes = joblog::SettingsChanges(before, block);
    RecordJob(std::move(job));
  };
  // RunOperation takes only the op code, so `block` can reach the save only through the session's
  // records.
  session.link().records.Edit([&block](RecordData& d) { d.params = block; });
  if (const int rc = session.RunOperation(OP_SAVE_PROFILE); rc != kExitOk) {
    logged(joblog::kResultFailed, "the write did not end");
    return rc;
  }
  // Set here so that with --no-verify the caller gets what was written.
  result = block;
  if (HasFlag(args, "--no-verify")) {
    logged(joblog::kResultOk, "");
    return kExitOk;
  }

  // A changed speed closes the port, and Connect searches again under the same port options and
  // timeout.
  if (block.device.sensorBaudRate != lineSpeed) {
    // The sensor answers at its new speed once the save's last step is done.
    ReportNote("the sensor's line speed is now " + std::to_string(block.device.sensorBaudRate) +
               " bit/s; looking for it again to read back what was written");
    session.link().sensor.ClosePort();
    if (const int rc = session.Connect(); rc != kExitOk) {
      logged(joblog::kResultFailed, "the sensor was not found again at its new line speed");
      return rc;
    }
  }
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) {
    logged(joblog::kResultFailed, "the read back after the write failed");
    return rc;
  }
  result = session.link().records.Snapshot().params;
  // A new search may find a different sensor. A foreign serial ID fails before `check` runs, so no
  // mismatch is reported against another sensor's profile.
  if (result.device.serialId != block.device.serialId) {
    const std::string message = "the sensor that answered on " + session.Where() + " has serial ID " +
                                SerialText(result.device.serialId) + ", not " + SerialText(block.device.serialId) +
                                "; what was written could not be read back";
    logged(joblog::kResultFailed, message);
    session.Fail(message);
    return kExitFailure;
  }
  const std::vector<std::string> differences = check(block, result);
  if (differences.empty()) {
    logged(joblog::kResultOk, "");
    return kExitOk;
  }
  std::string message = "read back from the sensor on " + session.Where() + " differs from what was written:";
  // With differences "a" and "b", the message ends "...written: a; b".
  for (std::size_t i = 0; i < differences.size(); ++i) message += (i == 0 ? " " : "; ") + differences[i];
  logged(joblog::kResultMismatch, message);
  session.Fail(message);
  return kExitMismatch;
}

}  // namespace naru::cli
