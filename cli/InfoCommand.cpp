// naructl info: the sensor's identity, as the program loads it once the sensor is found.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "link/Operations.h"

namespace naru::cli {

namespace {

int RunInfo(const CommandArgs& args) {
  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  if (const int rc = session.RunOperation(OP_INIT_DATA); rc != kExitOk) return rc;

  const RecordData records = session.link().records.Snapshot();
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08X", records.params.device.serialId);
  const FirmwareVersion& fw = records.params.fwVersion;
  const std::string version = std::to_string(fw.major) + "." + std::to_string(fw.minor) + "." + std::to_string(fw.patch);
  const std::string hw = FieldText(records.hwVersion);
  const std::string boot = FieldText(records.bootVersion);

  if (args.json) {
    PrintLine(JsonObject()
                  .Add("serialId", serial)
                  .Add("firmwareVersion", version)
                  .Add("hwVersion", hw)
                  .Add("bootVersion", boot)
                  .str());
  } else {
    PrintLine("Port:        " + session.Where());
    PrintLine("Serial ID:   " + std::string(serial));
    PrintLine("Firmware:    " + version + " (" + Printable(FieldText(records.params.fwDate)) + " " +
              Printable(FieldText(records.params.fwTime)) + ")");
    PrintLine("Hardware:    " + Printable(hw));
    PrintLine("Bootloader:  " + Printable(boot));
  }
  return kExitOk;
}

}  // namespace

const Command kInfoCommand{
    .name = "info",
    .usage = "info [--json] [--timeout-ms MS]",
    .summary = "the sensor's serial number and firmware, hardware and bootloader versions",
    .details = "JSON keys: serialId (8 hex digits), firmwareVersion (major.minor.patch), hwVersion, bootVersion.",
    .valueOptions = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunInfo,
};

}  // namespace naru::cli
