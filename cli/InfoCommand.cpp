// naructl info: the sensor's identity, as the program loads it once the sensor is found.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/PortRunner.h"
#include "link/Operations.h"

namespace naru::cli {

namespace {

// Runs the operation that loads the sensor's identity and passes any other exit code back
// unchanged. Every field below comes from one snapshot of the records, taken after that operation.
int InfoOfSensor(Session& session, SensorResult& result) {
  if (const int rc = session.RunOperation(OP_INIT_DATA); rc != kExitOk) return rc;

  const RecordData records = session.link().records.Snapshot();
  char serial[16];
  // Eight upper-case hex digits padded with zeros, so a serial ID of 0x1A2B prints as 00001A2B in
  // both the JSON and the text.
  std::snprintf(serial, sizeof serial, "%08X", records.params.device.serialId);
  const FirmwareVersion& fw = records.params.fwVersion;
  const std::string version =
      std::to_string(fw.major) + "." + std::to_string(fw.minor) + "." + std::to_string(fw.patch);
  const std::string hw = FieldText(records.hwVersion);
  const std::string boot = FieldText(records.bootVersion);

  // The JSON takes the raw field text, escaped byte by byte by JsonEscape, while the text lines
  // pass each field through Printable first.
  result.json.Add("serialId", serial).Add("firmwareVersion", version).Add("hwVersion", hw).Add("bootVersion", boot);
  result.text = {
      "Port:        " + session.Where(),
      "Serial ID:   " + std::string(serial),
      "Firmware:    " + version + " (" + Printable(FieldText(records.params.fwDate)) + " " +
          Printable(FieldText(records.params.fwTime)) + ")",
      "Hardware:    " + Printable(hw),
      "Bootloader:  " + Printable(boot),
  };
  return kExitOk;
}

// This is the command's entry point: the per-sensor work is InfoOfSensor, passed to RunOnSensors
// with the parsed arguments.
int RunInfo(const CommandArgs& args) { return RunOnSensors(args, InfoOfSensor); }

}  // namespace

const Command kInfoCommand{
    .name = "info",
    .usage = "info [--json] [--timeout-ms MS] [--port COMn | --ports LIST | --all-ports]",
    .summary = "the sensor's serial number and firmware, hardware and bootloader versions",
    .details = "JSON keys: serialId (8 hex digits), firmwareVersion (major.minor.patch), hwVersion, bootVersion.",
    .valueOptions = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunInfo,
};

}  // namespace naru::cli
