#include "cli/ProfileWrite.h"

#include <cstdio>

#include "cli/Output.h"
#include "cli/PasswordSource.h"
#include "link/Operations.h"

namespace naru::cli {
namespace {

std::string SerialText(std::uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", serial);
  return text;
}

}  // namespace

int ConnectAndLoadProfile(Session& session) {
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  return session.RunOperation(OP_LOAD_PROFILE);
}

int CheckPassword(Session& session, const CommandArgs& args) {
  const ParameterBlock params = session.link().records.Snapshot().params;
  const ObtainedPassword given = ObtainPassword(args, params.device.serialId);
  if (!given.password) {
    ReportError(given.error);
    return kExitPassword;
  }
  // Compared as the window compares the typed password: the text up to the first zero byte.
  if (FieldText(given.password->data(), given.password->size()) != FieldText(params.password)) {
    ReportError("the password does not match the one of the sensor on " + session.Where() + "; nothing was written");
    return kExitPassword;
  }
  return kExitOk;
}

int SaveProfileAndVerify(Session& session, const CommandArgs& args, const ParameterBlock& block,
                         const ReadBackCheck& check, ParameterBlock& result) {
  const std::uint32_t lineSpeed = session.link().sensor.baudRate();
  session.link().records.Edit([&block](RecordData& d) { d.params = block; });
  if (const int rc = session.RunOperation(OP_SAVE_PROFILE); rc != kExitOk) return rc;
  result = block;
  if (args.Flag("--no-verify")) return kExitOk;

  if (block.device.sensorBaudRate != lineSpeed) {
    // The sensor answers at its new speed once the save's last step is done.
    ReportNote("the sensor's line speed is now " + std::to_string(block.device.sensorBaudRate) +
               " bit/s; looking for it again to read back what was written");
    session.link().sensor.ClosePort();
    if (const int rc = session.Connect(); rc != kExitOk) return rc;
  }
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  result = session.link().records.Snapshot().params;
  if (result.device.serialId != block.device.serialId) {
    ReportError("the sensor that answered on " + session.Where() + " has serial ID " +
                SerialText(result.device.serialId) + ", not " + SerialText(block.device.serialId) +
                "; what was written could not be read back");
    return kExitFailure;
  }
  const std::vector<std::string> differences = check(block, result);
  if (differences.empty()) return kExitOk;
  std::string message = "read back from the sensor on " + session.Where() + " differs from what was written:";
  for (std::size_t i = 0; i < differences.size(); ++i) message += (i == 0 ? " " : "; ") + differences[i];
  ReportError(message);
  return kExitMismatch;
}

}  // namespace naru::cli
