// naructl table get|set FILE: the sensor's calibration table to and from a .csv or .kctf file.
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/ProfileWrite.h"
#include "cli/Session.h"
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

int RunTableGet(const CommandArgs& args, const std::string& path, TableFormat format) {
  Session session(args);
  if (const int rc = ConnectAndLoadProfile(session); rc != kExitOk) return rc;
  const CalibTable table = session.link().records.Snapshot().params.calib;
  if (table.pointCount > kCalibPointsMax)
    ReportNote("the sensor's table counts " + std::to_string(table.pointCount) + " points; it holds " +
               std::to_string(kCalibPointsMax));

  std::vector<std::uint8_t> bytes;
  if (format == TableFormat::Csv) {
    const std::string text = pages::FormatCalibrationCsv(table);
    bytes.assign(text.begin(), text.end());
  } else {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&table);
    bytes.assign(raw, raw + sizeof table);  // the whole record, as the table page saves it
  }
  std::string error;
  if (!platform::WriteFileAtomically(path, bytes, error)) {
    ReportError(error);
    return kExitFailure;
  }
  if (args.json) {
    PrintLine(JsonObject()
                  .Add("file", path)
                  .Add("points", static_cast<std::uint64_t>(CountOf(table)))
                  .Add("port", session.link().sensor.portName())
                  .str());
  } else {
    PrintLine("Saved the calibration table of the sensor on " + session.Where() + " (" +
              std::to_string(CountOf(table)) + " points) to " + Printable(path));
  }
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

int RunTableSet(const CommandArgs& args, const std::string& path, TableFormat format) {
  TableFromFile file;
  if (!ReadTableFile(path, format, file)) return kExitFailure;

  Session session(args);
  if (const int rc = ConnectAndLoadProfile(session); rc != kExitOk) return rc;
  ParameterBlock block = session.link().records.Snapshot().params;
  if (format == TableFormat::Csv) {
    pages::SetCalibrationPoints(block.calib, file.points);
  } else {
    std::memcpy(&block.calib, &file.bytes, file.bytesRead);
    if (block.calib.pointCount > kCalibPointsMax) {  // a short file left the sensor's own count
      ReportError("the table would count " + std::to_string(block.calib.pointCount) + " points; nothing was written");
      return kExitFailure;
    }
  }
  if (const int rc = CheckPassword(session, args); rc != kExitOk) return rc;

  const ReadBackCheck check = [](const ParameterBlock& written, const ParameterBlock& readBack) {
    return CompareTables(written.calib, readBack.calib);
  };
  ParameterBlock result;
  if (const int rc = SaveProfileAndVerify(session, args, block, check, result); rc != kExitOk) return rc;
  const bool verified = !HasFlag(args, "--no-verify");
  if (args.json) {
    PrintLine(JsonObject()
                  .Add("file", path)
                  .Add("points", static_cast<std::uint64_t>(CountOf(result.calib)))
                  .Add("port", session.link().sensor.portName())
                  .AddNumberText("verified", verified ? "true" : "false")
                  .str());
  } else {
    PrintLine("Wrote the calibration table of " + Printable(path) + " (" + std::to_string(CountOf(result.calib)) +
              " points) to the sensor on " + session.Where() + (verified ? " and read it back" : ""));
  }
  return kExitOk;
}

int RunTable(const CommandArgs& args) {
  const std::string& action = args.positional[0];
  const std::string& path = args.positional[1];
  if (action != "get" && action != "set") {
    ReportError("'table " + Printable(action) + "': say 'table get FILE' or 'table set FILE'");
    return kExitUsage;
  }
  TableFormat format = TableFormat::Csv;
  if (!ChooseFormat(args, path, format)) return kExitUsage;
  return action == "get" ? RunTableGet(args, path, format) : RunTableSet(args, path, format);
}

constexpr std::string_view kTableFlags[] = {"--csv", "--kctf", "--no-verify"};

}  // namespace

const Command kTableCommand{
    .name = "table",
    .usage = "table get|set [--csv|--kctf] FILE [--no-verify] [--json] [--timeout-ms MS]",
    .summary = "save the sensor's calibration table to FILE, or write FILE's table to the sensor",
    .details = "The format follows the file's extension (.csv or .kctf) unless --csv or --kctf says it.\n"
               "CSV: a header 'liters,data' and one point per row, at most 30; commas or semicolons\n"
               "(then a decimal comma may show a zero fraction, 60,0); liters 0 to 65535, data 0 to\n"
               "4095. Written with commas and whole numbers. .kctf: the 124-byte table record.\n"
               "'table get' replaces FILE in one step. 'table set' checks the password from\n"
               "NARU_PASSWORD against the sensor's, writes the table with the rest of the settings as\n"
               "the configurator's \"Save Config\" > \"To Sensor\" does, and reads it back unless\n"
               "--no-verify is given (exit status 4 when it differs, 5 for the password).\n"
               "JSON keys: file, points, port (and verified for 'set').",
    .valueOptions = {},
    .flagOptions = kTableFlags,
    .minPositional = 2,
    .maxPositional = 2,
    .run = RunTable,
};

}  // namespace naru::cli
