// naructl read-config FILE: loads the settings from the sensor and saves them as a
// configuration file, the raw 272-byte settings block.
#include <cstring>
#include <string>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/PerSensorFile.h"
#include "cli/PortRunner.h"
#include "link/Operations.h"
#include "link/platform/AtomicFile.h"

namespace naru::cli {

namespace {

int ReadConfigOfSensor(const CommandArgs& args, PerSensorFileClaims& claims, Session& session, SensorResult& result) {
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;

  const RecordData records = session.link().records.Snapshot();
  const std::string port = session.link().sensor.portName();
  // Several sensors: each gets a file of its own, named after its port or the serial ID loaded.
  const std::string path = PerSensorFileName(args, args.positional.front(), port, records.params.device.serialId);
  // Every other sensor's file is named before any is written: two sensors must not share one.
  if (const std::string clash = claims.Claim(port, path); !clash.empty()) {
    session.Fail(clash);
    return kExitUsage;
  }
  std::uint8_t image[sizeof(ParameterBlock)];
  std::memcpy(image, &records.params, sizeof image);
  std::string error;
  // The block holds the sensor's password: the file is the user's alone.
  if (!platform::WriteFileAtomically(path, image, error, platform::FilePrivacy::Private)) {
    session.Fail(error);
    return kExitFailure;
  }
  result.json.Add("file", path).Add("bytes", sizeof image).Add("port", port);
  result.text.push_back("Saved the settings of the sensor on " + session.Where() + " to " + Printable(path) + " (" +
                        std::to_string(sizeof image) + " bytes)");
  return kExitOk;
}

int RunReadConfig(const CommandArgs& args) {
  const std::string& path = args.positional.front();
  if (const int rc = CheckPerSensorFileName(args, path); rc != kExitOk) return rc;
  PerSensorFileClaims claims;
  return RunOnSensors(
      args,
      [&args, &claims](Session& session, SensorResult& result) {
        return ReadConfigOfSensor(args, claims, session, result);
      },
      &claims);
}

}  // namespace

const Command kReadConfigCommand{
    .name = "read-config",
    .usage = "read-config FILE [--json] [--timeout-ms MS] [--port COMn | --ports LIST | --all-ports]",
    .summary = "load the settings from the sensor and save them to FILE (272-byte configuration file)",
    .details =
        "The file is replaced in one step: after a failure it is left as it was.\n"
        "With --ports or --all-ports, {port} and {serial} in FILE stand for each sensor's port and\n"
        "serial ID, and FILE must hold one of them (each sensor gets a file of its own). When two\n"
        "sensors give the same serial ID and FILE has {serial} without {port}, no file is saved.\n"
        "JSON keys: file, bytes, port.",
    .valueOptions = {},
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunReadConfig,
};

}  // namespace naru::cli
