// naructl scan: finds the sensor and tells its port, line speed and type.
#include <string>

#include "cli/Commands.h"
#include "cli/PortRunner.h"
#include "link/Codes.h"

namespace naru::cli {

namespace {

int ScanSensor(Session& session, SensorResult& result) {
  const CSensor& sensor = session.link().sensor;
  const std::uint8_t type = sensor.discoveredType();
  // A type outside the code table is still a sensor; its code stands in for the name.
  const std::string_view known = SensorTypeName(type);
  const std::string typeName = known.empty() ? std::to_string(type) : std::string(known);
  result.json.Add("port", sensor.portName())
      .Add("baudRate", sensor.baudRate())
      .Add("sensorType", typeName)
      .Add("sensorTypeCode", type);
  result.text.push_back("Sensor on " + sensor.portName() + " at " + std::to_string(sensor.baudRate()) +
                        " bit/s, type " + typeName);
  return kExitOk;
}

int RunScan(const CommandArgs& args) { return RunOnSensors(args, ScanSensor); }

}  // namespace

const Command kScanCommand{
    .name = "scan",
    .usage = "scan [--json] [--timeout-ms MS] [--port COMn | --ports LIST | --all-ports]",
    .summary = "find the sensor: its port, line speed and type",
    .details = "JSON keys: port, baudRate, sensorType (name, or the code when it has none), sensorTypeCode.",
    .valueOptions = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunScan,
};

}  // namespace naru::cli
