// naructl read-config FILE: loads the settings from the sensor and saves them as a
// configuration file, the raw 272-byte settings block.
#include <cstring>
#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "link/Operations.h"
#include "link/platform/AtomicFile.h"

namespace naru::cli {

namespace {

int RunReadConfig(const CommandArgs& args) {
  const std::string& path = args.positional.front();
  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;

  const RecordData records = session.link().records.Snapshot();
  std::uint8_t image[sizeof(ParameterBlock)];
  std::memcpy(image, &records.params, sizeof image);
  std::string error;
  if (!platform::WriteFileAtomically(path, image, error)) {
    ReportError(error);
    return kExitFailure;
  }
  if (args.json) {
    PrintLine(JsonObject().Add("file", path).Add("bytes", sizeof image).Add("port", session.link().sensor.portName()).str());
  } else {
    PrintLine("Saved the settings of the sensor on " + session.Where() + " to " + Printable(path) + " (" +
              std::to_string(sizeof image) + " bytes)");
  }
  return kExitOk;
}

}  // namespace

const Command kReadConfigCommand{
    .name = "read-config",
    .usage = "read-config FILE [--json] [--timeout-ms MS]",
    .summary = "load the settings from the sensor and save them to FILE (272-byte configuration file)",
    .details = "The file is replaced in one step: after a failure it is left as it was.\n"
               "JSON keys: file, bytes, port.",
    .valueOptions = {},
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunReadConfig,
};

}  // namespace naru::cli
