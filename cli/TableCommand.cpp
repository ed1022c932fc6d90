// naructl table get|set FILE: the sensor's calibration table to and from a .csv or .kctf file;
// table thin (TableThinCommand.cpp) makes such a table of a long capture.
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PerSensorFile.h"
#include "cli/PortRunner.h"
#include "cli/TableThin.h"
#include "cli/WriteJob.h"
#include "joblog/Job.h"
#include "link/Operations.h"
#include "link/platform/AtomicFile.h"
#include "link/platform/RegularFile.h"
#include "pages/core/CalibrationCsv.h"
#include "pages/core/CalibrationFile.h"

namespace naru::cli {

namespace {

enum class TableFormat { Csv, Kctf };

bool EndsWithIgnoringCase(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = path[path.size() - extension.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

/// --csv or --kctf, else the file's extension; false (reported) when neither decides.
bool ChooseFormat(const CommandArgs& args, const std::string& path, TableFormat& format) {
  const bool csv = HasFlag(args, "--csv");
  const bool kctf = HasFlag(args, "--kctf");
  if (csv && kctf) {
    ReportError("give --csv or --kctf, not both");
    return false;
  }
  if (csv || kctf) {
    format = csv ? TableFormat::Csv : TableFormat::Kctf;
    return true;
  }
  if (pages::IsCalibrationCsvPath(path)) {
    format = TableFormat::Csv;
    return true;
  }
  if (EndsWithIgnoringCase(path, pages::kCalibTableExtension)) {
    format = TableFormat::Kctf;
    return true;
  }
  ReportError("cannot tell the format of '" + Printable(path) + "' from its name; give --csv or --kctf");
  return false;
}

int CountOf(const CalibTable& table) { return std::min<int>(table.pointCount, kCalibPointsMax); }

int TableGetOfSensor(const CommandArgs& args, const std::string& path, TableFormat format, Session& session,
                     SensorResult& result) {
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  const ParameterBlock params = session.link().records.Snapshot().params;
  const CalibTable& table = params.calib;
  if (table.pointCount > kCalibPointsMax)
    ReportNote("the table of the sensor on " + session.Where() + " counts " + std::to_string(table.pointCount) +
               " points; it holds " + std::to_string(kCalibPointsMax));

  std::vector<std::uint8_t> bytes;
  if (format == TableFormat::Csv) {
    const std::string text = pages::FormatCalibrationCsv(table);
    bytes.assign(text.begin(), text.end());
  } else {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&table);
    bytes.assign(raw, raw + sizeof table);  // the whole record, as the table page saves it
  }
  const std::string port = session.link().sensor.portName();
  const std::string file = PerSensorFileName(args, path, port, params.device.serialId);
  std::string error;
  if (!platform::WriteFileAtomically(file, bytes, error)) {
    session.Fail(error);
    return kExitFailure;
  }
  result.json.Add("file", file).Add("points", static_cast<std::uint64_t>(CountOf(table))).Add("port", port);
  result.text.push_back("Saved the calibration table of the sensor on " + session.Where() + " (" +
                        std::to_string(CountOf(table)) + " points) to " + Printable(file));
  return kExitOk;
}

/// The table that the file makes of the sensor's: a CSV file gives the points; a .kctf file
/// replaces as many leading bytes as it holds, as the table page's "Load from file" does.
struct TableFromFile {
  std::vector<CalibPoint> points;  ///< CSV
  CalibTable bytes{};              ///< .kctf
  std::size_t bytesRead = 0;
};

bool ReadTableFile(const std::string& path, TableFormat format, TableFromFile& file) {
  if (format == TableFormat::Csv) {
    pages::CalibCsvResult csv = pages::LoadCalibrationCsvFile(path);
    if (!csv.ok()) {
      ReportError(Printable(csv.error));
      return false;
    }
    file.points = std::move(csv.points);
    return true;
  }
  // As LoadCalibTableFile reads it (a regular file, never blocking), with the reason on failure.
  platform::FileError error;
  platform::RegularFile opened = platform::RegularFile::Open(path, platform::FileAccess::Read, error);
  std::uint8_t buffer[sizeof(CalibTable)];
  if (opened.IsOpen()) file.bytesRead = platform::ReadPrefix(opened, buffer, error);
  if (error) {
    ReportError(Printable(path) + ": " + error.Reason());
    return false;
  }
  std::memcpy(&file.bytes, buffer, file.bytesRead);
  if (file.bytesRead == 0) {
    ReportError("'" + Printable(path) + "' is empty: it holds no calibration table");
    return false;
  }
  if (file.bytesRead > offsetof(CalibTable, pointCount) && file.bytes.pointCount > kCalibPointsMax) {
    ReportError("'" + Printable(path) + "' counts " + std::to_string(file.bytes.pointCount) +
                " points; the sensor's table holds at most " + std::to_string(kCalibPointsMax));
    return false;
  }
  return true;
}

std::vector<std::string> CompareTables(const CalibTable& wrote, const CalibTable& read) {
  std::vector<std::string> differences;
  if (wrote.pointCount != read.pointCount) {
    differences.push_back("point count: wrote " + std::to_string(wrote.pointCount) + ", read back " +
                          std::to_string(read.pointCount));
    return differences;
  }
  for (int i = 0; i < CountOf(wrote); ++i) {
    const CalibPoint& a = wrote.points[i];
    const CalibPoint& b = read.points[i];
    if (a.liters != b.liters || a.data != b.data)
      differences.push_back("point " + std::to_string(i + 1) + ": wrote " + std::to_string(a.liters) + "," +
                            std::to_string(a.data) + ", read back " + std::to_string(b.liters) + "," +
                            std::to_string(b.data));
  }
  return differences;
}

/// Puts the file's table over the sensor's in the session's records.
int ApplyTable(Session& session, const TableFromFile& file, TableFormat format) {
  CalibTable table = session.link().records.Snapshot().params.calib;
  if (format == TableFormat::Csv) {
    pages::SetCalibrationPoints(table, file.points);
  } else {
    std::memcpy(&table, &file.bytes, file.bytesRead);
    if (table.pointCount > kCalibPointsMax) {  // a short file left the sensor's own count
      session.Fail("the table would count " + std::to_string(table.pointCount) + " points; nothing was written");
      return kExitFailure;
    }
  }
  session.link().records.Edit([&table](RecordData& d) { d.params.calib = table; });
  return kExitOk;
}

int RunTableSet(const CommandArgs& args, const std::string& path, TableFormat format) {
  TableFromFile file;
  if (!ReadTableFile(path, format, file)) return kExitFailure;

  WriteJob job;
  job.command = "table set";
  job.op = OP_SAVE_PROFILE;
  job.loggedOperation = joblog::kOpSaveCalibrationTable;
  job.prepare = [&file, format](Session& session) { return ApplyTable(session, file, format); };
  job.verify = [](Session& session, const RecordData& intended, std::vector<std::string>& differences) {
    if (const int rc = ReadBackProfile(session, intended, differences); rc != kExitOk) return rc;
    for (std::string& difference : CompareTables(intended.params.calib, session.link().records.Snapshot().params.calib))
      differences.push_back(std::move(difference));
    return static_cast<int>(kExitOk);
  };
  job.report = [&path](Session&, const RecordData& written, SensorResult& result) {
    const int points = CountOf(written.params.calib);
    result.json.Add("file", path).Add("points", static_cast<std::uint64_t>(points));
    result.text.push_back("Wrote the calibration table of " + Printable(path) + " (" + std::to_string(points) +
                          " points)");
  };
  return RunWriteJob(args, job);
}

int RunTable(const CommandArgs& args) {
  const std::string& action = args.positional[0];
  if (action == "thin") return RunTableThin(args);
  if (action != "get" && action != "set") {
    ReportError("'table " + Printable(action) + "': say 'table get FILE', 'table set FILE' or 'table thin IN OUT'");
    return kExitUsage;
  }
  if (args.positional.size() != 2 || args.options.contains("--points")) {
    ReportError("'table " + action + "' takes one FILE (and no --points)");
    return kExitUsage;
  }
  const std::string& path = args.positional[1];
  TableFormat format = TableFormat::Csv;
  if (!ChooseFormat(args, path, format)) return kExitUsage;
  if (action == "set") return RunTableSet(args, path, format);
  if (const int rc = CheckPerSensorFileName(args, path); rc != kExitOk) return rc;
  return RunOnSensors(args, [&](Session& session, SensorResult& result) {
    return TableGetOfSensor(args, path, format, session, result);
  });
}

constexpr std::string_view kTableFlags[] = {"--csv", "--kctf", "--password-stdin", "--no-verify", "--yes"};
constexpr std::string_view kTableOptions[] = {"--points"};

}  // namespace

const Command kTableCommand{
    .name = "table",
    .usage =
        "table get|set [--csv|--kctf] FILE [--password-stdin] [--no-verify] [--json] [--timeout-ms MS] | "
        "table thin IN.csv OUT.csv [--points N] [--json]",
    .summary = "save the sensor's calibration table to FILE, write FILE's table to the sensor, or thin a capture",
    .details =
        "The format follows the file's extension (.csv or .kctf) unless --csv or --kctf says it.\n"
        "CSV: a header 'liters,data' and one point per row, at most 30; commas or semicolons\n"
        "(then a decimal comma may show a zero fraction, 60,0); liters 0 to 65535, data 0 to\n"
        "4095. Written with commas and whole numbers. .kctf: the 124-byte table record.\n"
        "'table get' replaces FILE in one step; JSON keys: file, points, port. With --ports or\n"
        "--all-ports, {port} and {serial} in FILE stand for each sensor's port and serial ID, and\n"
        "FILE must hold one of them. 'table set' writes the table with the rest of the settings as\n"
        "the configurator's \"Save Config\" > \"To Sensor\" does, reads it back and compares; its\n"
        "JSON adds file and points to the keys below.\n"
        "'table thin' needs no sensor: it reads a capture of up to 1000 points from IN.csv (the\n"
        "CSV above, levels rising), keeps at most N of them (default 30, first and last included)\n"
        "so that the largest error over the captured points, in litres, is as small as it can be,\n"
        "replaces OUT.csv with them in one step and prints that error. Of the choices with the\n"
        "same error it keeps the most points; fewer only when they are strictly better.\n"
        "JSON keys: file, captured, points, largestErrorLiters.\n" NARU_WRITE_JOB_HELP,
    .valueOptions = kTableOptions,
    .flagOptions = kTableFlags,
    .minPositional = 2,
    .maxPositional = 3,
    .run = RunTable,
};

}  // namespace naru::cli
