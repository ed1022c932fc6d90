// naructl history: the History page's report, with the sensor's history of settings changes
// read from the sensor.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/PortRunner.h"
#include "cli/SettingsOutput.h"
#include "link/Codes.h"
#include "link/Operations.h"
#include "pages/core/HistoryText.h"

namespace naru::cli {

namespace {

/// Reads the 100 history entries (fmt 67), with the three attempts an operation step has. No
/// operation of the window reads them, so its History page lists none.
bool ReadHistory(Session& session) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (session.link().Protocol_Request_Data(FMT_GET_HISTORY, DIR_READ)) return true;
  session.Fail("reading the history failed: the sensor on " + session.Where() + " did not answer properly");
  return false;
}

/// The report for a terminal, one line per entry: the lines end in "\r\n", and the date's own
/// line feed inside an entry's line is dropped. Each line is made safe for the terminal.
void AddReport(const std::string& report, SensorResult& result) {
  std::string line;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n') {
      result.text.push_back(TerminalText(line));
      line.clear();
      ++i;
    } else if (report[i] != '\n') {
      line += report[i];
    }
  }
  if (!line.empty()) result.text.push_back(TerminalText(line));
}

/// The summary keys, then the entries in the report's order (the last stored first) as an array
/// "history", on the sensor's one line in every mode.
void AddJson(const RecordData& records, SensorResult& result) {
  const ParameterBlock& params = records.params;
  std::vector<JsonObject> entries;
  for (int i = kHistoryEntries - 1; i >= 0; --i) {
    const HistoryEntry& entry = records.history[i];
    if (!HistoryEntryValid(entry) || entry.code == 0) continue;
    entries.push_back(JsonObject()
                          .Add("number", std::uint64_t{entry.number})
                          .Add("time", std::uint64_t{entry.time})
                          .Add("code", std::uint64_t{entry.code})
                          .AddNumberText("value", std::to_string(static_cast<std::int32_t>(entry.value))));
  }
  result.json.AddNumberText("minCalibFreq", std::to_string(static_cast<std::int32_t>(params.device.minCalibFreq)))
      .AddNumberText("maxCalibFreq", std::to_string(static_cast<std::int32_t>(params.device.maxCalibFreq)))
      .Add("fwDate", FieldText(params.fwDate))
      .Add("fwTime", FieldText(params.fwTime))
      .Add("entries", static_cast<std::uint64_t>(entries.size()))
      .AddObjects("history", entries);
}

int HistoryOfSensor(Session& session, SensorResult& result) {
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  if (!ReadHistory(session)) return kExitFailure;
  const RecordData records = session.link().records.Snapshot();
  AddJson(records, result);
  AddReport(pages::BuildHistoryText(records), result);
  return kExitOk;
}

int RunHistory(const CommandArgs& args) { return RunOnSensors(args, HistoryOfSensor); }

}  // namespace

const Command kHistoryCommand{
    .name = "history",
    .usage = "history [--json] [--timeout-ms MS] [--port COMn | --ports LIST | --all-ports]",
    .summary = "the sensor's history of settings changes, as the History page reports it",
    .details =
        "Text: the History page's report, one line per entry, the last stored first; times in local\n"
        "time. JSON: the sensor's line with minCalibFreq, maxCalibFreq (Hz), fwDate, fwTime, the\n"
        "number of entries, and history: an array of one object per entry with number, time\n"
        "(seconds since 1970, UTC), code and value, in the report's order.",
    .valueOptions = {},
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunHistory,
};

}  // namespace naru::cli
