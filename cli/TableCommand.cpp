// naructl table get|set FILE: the sensor's calibration table to and from a .csv or .kctf file;
// table clear empties it on purpose; table thin (TableThinCommand.cpp) makes a table of a long
// capture. A table is checked (CheckTableForSensor) before anything is written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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
#include "pages/core/CalibrationTableCheck.h"

namespace naru::cli {

namespace {

// The two file kinds: a CSV of points, or a .kctf file holding the raw table record.
enum class TableFormat { Csv, Kctf };

// Only the path's letters are lowered, so `extension` is expected in lower case; a path ending in
// upper-case letters still matches it.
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
  // An explicit flag wins over the file's name; giving both is refused instead of one being
  // picked.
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
  // The CSV test comes first, so a name that both tests would accept is read as CSV.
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

// A count above kCalibPointsMax is clamped so loops and messages never go past the points array;
// were the maximum 30, a count of 40 would give 30.
int CountOf(const CalibTable& table) { return std::min<int>(table.pointCount, kCalibPointsMax); }

int TableGetOfSensor(const CommandArgs& args, const std::string& path, TableFormat format,
                     pages::CsvSeparator separator, PerSensorFileClaims& claims, Session& session,
                     SensorResult& result) {
  // The profile is loaded for each sensor; a failed or interrupted load returns its code as it is,
  // and no file is written.
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;
  const ParameterBlock params = session.link().records.Snapshot().params;
  const CalibTable& table = params.calib;
  // A count too large is only noted: the file is still written, and the counts reported below are
  // clamped by CountOf.
  if (table.pointCount > kCalibPointsMax)
    ReportNote("the table of the sensor on " + session.Where() + " counts " + std::to_string(table.pointCount) +
               " points; it holds " + std::to_string(kCalibPointsMax));

  std::vector<std::uint8_t> bytes;
  if (format == TableFormat::Csv) {
    const std::string text = pages::FormatCalibrationCsv(table, separator);
    bytes.assign(text.begin(), text.end());
  } else {
    // The .kctf file is the record's bytes as they lie in memory, count field and every point slot
    // included, whatever the count.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&table);
    bytes.assign(raw, raw + sizeof table);  // the whole record, as the table page saves it
  }
  const std::string port = session.link().sensor.portName();
  // With several sensors the name is built from the port and serial ID; the claims refuse a name
  // another sensor of this run already took, so no file overwrites another's.
  const std::string file = PerSensorFileName(args, path, port, params.device.serialId);
  if (const std::string clash = claims.Claim(port, file); !clash.empty()) {
    session.Fail(clash);
    return kExitUsage;
  }
  std::string error;
  // The CSV file gets the permissions the umask allows; the raw record is written as a private
  // file.
  const auto privacy = format == TableFormat::Csv ? platform::FilePrivacy::FollowUmask : platform::FilePrivacy::Private;
  if (!platform::WriteFileAtomically(file, bytes, error, privacy)) {
    session.Fail(error);
    return kExitFailure;
  }
  // Both the JSON and the text give the clamped count, not the raw count the sensor holds.
  result.json.Add("file", file).Add("points", static_cast<std::uint64_t>(CountOf(table))).Add("port", port);
  result.text.push_back("Saved the calibration table of the sensor on " + session.Where() + " (" +
                        std::to_string(CountOf(table)) + " points) to " + Printable(file));
  return kExitOk;
}

/// The table that the file makes of the sensor's: a CSV file gives the points; a .kctf file
/// replaces as many leading bytes as it holds, as the table page's "Load from file" does.
struct TableFromFile {
  // points and lines are filled only for CSV and kept in step: lines[i] is the file line of
  // points[i]; bytes and bytesRead are used only for .kctf.
  std::vector<CalibPoint> points;  ///< CSV
  std::vector<std::size_t> lines;  ///< CSV: the line of each point
  // Starts zeroed; only its first bytesRead bytes come from the file.
  CalibTable bytes{};              ///< .kctf
  std::size_t bytesRead = 0;
};

// For CSV, parsing and its error text come from the CSV loader; a .kctf file is read here.
bool ReadTableFile(const std::string& path, TableFormat format, TableFromFile& file) {
  if (format == TableFormat::Csv) {
    pages::CalibCsvResult csv = pages::LoadCalibrationCsvFile(path);
    if (!csv.ok()) {
      ReportError(Printable(csv.error));
      return false;
    }
    file.points = std::move(csv.points);
    file.lines = std::move(csv.lines);
    return true;
  }
  // As LoadCalibTableFile reads it (a regular file, never blocking), with the reason on failure.
  platform::FileError error;
  platform::RegularFile opened = platform::RegularFile::Open(path, platform::FileAccess::Read, error);
  // A buffer of one record caps the read: bytes of a longer file beyond the record are ignored.
  std::uint8_t buffer[sizeof(CalibTable)];
  // A file that did not open is not read; a failure of either step is reported from `error` below.
  if (opened.IsOpen()) file.bytesRead = platform::ReadPrefix(opened, buffer, error);
  if (error) {
    ReportError(Printable(path) + ": " + error.Reason());
    return false;
  }
  // Only the bytes read are copied; the rest of file.bytes keeps its zeros.
  std::memcpy(&file.bytes, buffer, file.bytesRead);
  // An empty file would change nothing on the sensor, so it is refused instead of being written as
  // it is.
  if (file.bytesRead == 0) {
    ReportError("'" + Printable(path) + "' is empty: it holds no calibration table");
    return false;
  }
  // The count is checked only when the file reaches into the count field; a file that stops before
  // it leaves the sensor's own count, which ApplyTable checks.
  if (file.bytesRead > offsetof(CalibTable, pointCount) && file.bytes.pointCount > kCalibPointsMax) {
    ReportError("'" + Printable(path) + "' counts " + std::to_string(file.bytes.pointCount) +
                " points; the sensor's table holds at most " + std::to_string(kCalibPointsMax));
    return false;
  }
  return true;
}

std::vector<std::string> CompareTables(const CalibTable& wrote, const CalibTable& read) {
  std::vector<std::string> differences;
  // With different counts a point-by-point comparison says nothing useful, so only the count is
  // named.
  if (wrote.pointCount != read.pointCount) {
    differences.push_back("point count: wrote " + std::to_string(wrote.pointCount) + ", read back " +
                          std::to_string(read.pointCount));
    return differences;
  }
  // Points are compared up to the clamped count and numbered from 1, as in "point 1: wrote 10,100,
  // read back 10,99".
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

/// What keeps the table of `path` from being written, in one sentence that names the file and the
/// point (and for a CSV file its line); empty when it may be written.
std::string TableFaultText(const std::string& path, const pages::TableFault& fault,
                           const std::vector<std::size_t>& lines) {
  if (fault.ok()) return {};
  std::string text = Printable(path) + ": ";
  if (fault.point > 0 && fault.point <= lines.size()) text += "line " + std::to_string(lines[fault.point - 1]) + ": ";
  text += fault.message;
  // Emptying the sensor's table is a command of its own, never the side effect of a file.
  if (fault.point == 0) text += " ('naructl table clear' empties the sensor's table)";
  return text;
}

/// Checks the file's table before the sensor is looked for, when the file alone gives it: a CSV
/// file, or a .kctf file that holds the count and every point it counts. False (reported) when
/// the table cannot be written.
bool CheckFileTable(const std::string& path, TableFormat format, const TableFromFile& file) {
  pages::TableFault fault;
  if (format == TableFormat::Csv) {
    fault = pages::CheckTableForSensor(file.points);
  } else {
    // A file that counts 5 points must reach offsetof(points) plus 5 points' worth of bytes; a
    // shorter one passes here and is checked once the sensor's table fills in its tail.
    const bool holdsCount = file.bytesRead > offsetof(CalibTable, pointCount);
    if (!holdsCount ||
        file.bytesRead < offsetof(CalibTable, points) + std::size_t{file.bytes.pointCount} * sizeof(CalibPoint))
      return true;  // the sensor's own bytes complete the table: checked once they are loaded
    fault = pages::CheckTableForSensor(file.bytes);
  }
  const std::string text = TableFaultText(path, fault, file.lines);
  if (text.empty()) return true;
  ReportError(text);
  return false;
}

/// Puts the file's table over the sensor's in the session's records, once it is checked.
int ApplyTable(Session& session, const std::string& path, const TableFromFile& file, TableFormat format) {
  // Starting from the loaded table means a short .kctf file changes only its leading bytes, and
  // the sensor's own bytes stay after them.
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
  // Checked again on the merged table, which covers the short .kctf files that CheckFileTable let
  // through.
  if (const std::string fault = TableFaultText(path, pages::CheckTableForSensor(table), file.lines); !fault.empty()) {
    session.Fail(fault + "; nothing was written");
    return kExitFailure;
  }
  // Only the calibration table in the session's records changes; the rest of the loaded settings
  // are written with it.
  session.link().records.Edit([&table](RecordData& d) { d.params.calib = table; });
  return kExitOk;
}

/// Reads the profile back and names the table's points that the sensor keeps otherwise.
int VerifyTable(Session& session, const RecordData& intended, std::vector<std::string>& differences) {
  // A failed read back returns at once; the table comparison only adds to what ReadBackProfile
  // already named.
  if (const int rc = ReadBackProfile(session, intended, differences); rc != kExitOk) return rc;
  for (std::string& difference : CompareTables(intended.params.calib, session.link().records.Snapshot().params.calib))
    differences.push_back(std::move(difference));
  return kExitOk;
}

int RunTableSet(const CommandArgs& args, const std::string& path, TableFormat format) {
  TableFromFile file;
  // A file that cannot be read or fails the check ends the command with kExitFailure before any
  // sensor is searched.
  if (!ReadTableFile(path, format, file) || !CheckFileTable(path, format, file)) return kExitFailure;

  WriteJob job;
  job.command = "table set";
  job.op = OP_SAVE_PROFILE;
  job.loggedOperation = joblog::kOpSaveCalibrationTable;
  // path and file are captured by reference; they live until RunWriteJob below returns.
  job.prepare = [&path, &file, format](Session& session) { return ApplyTable(session, path, file, format); };
  job.verify = VerifyTable;
  job.report = [&path](Session&, const RecordData& written, SensorResult& result) {
    const int points = CountOf(written.params.calib);
    result.json.Add("file", path).Add("points", static_cast<std::uint64_t>(points));
    result.text.push_back("Wrote the calibration table of " + Printable(path) + " (" + std::to_string(points) +
                          " points)");
  };
  return RunWriteJob(args, job);
}

/// Empties the sensor's table, as deleting every row on the table page and saving does: the count
/// 0 and every point slot zero.
int RunTableClear(const CommandArgs& args) {
  // positional holds just "clear"; any value option, --points or --separator, shows up in options
  // and is refused.
  if (args.positional.size() != 1 || !args.options.empty() || HasFlag(args, "--csv") || HasFlag(args, "--kctf")) {
    ReportError("'table clear' takes no FILE and no --csv, --kctf, --points or --separator");
    return kExitUsage;
  }
  WriteJob job;
  job.command = "table clear";
  job.op = OP_SAVE_PROFILE;
  job.loggedOperation = joblog::kOpSaveCalibrationTable;
  // The only job here that asks before writing; --yes answers it.
  job.confirmQuestion = "Clear the calibration table of the sensor? It then holds no points.";
  // Nothing from a file needs checking: the cleared table goes straight into the records, and
  // verify compares against it.
  job.prepare = [](Session& session) {
    session.link().records.Edit([](RecordData& d) { pages::SetCalibrationPoints(d.params.calib, {}); });
    return static_cast<int>(kExitOk);
  };
  job.verify = VerifyTable;
  job.report = [](Session&, const RecordData&, SensorResult& result) {
    result.json.Add("points", static_cast<std::uint64_t>(0));
    result.text.push_back("Cleared the calibration table (0 points)");
  };
  return RunWriteJob(args, job);
}

/// --separator for a CSV file that 'table get' writes; false (reported) when it is not one.
bool SeparatorOption(const CommandArgs& args, TableFormat format, pages::CsvSeparator& separator) {
  // Without --separator the caller's default, a comma, stays.
  const auto option = args.options.find("--separator");
  if (option == args.options.end()) return true;
  if (format != TableFormat::Csv) {
    ReportError("--separator is for a CSV file; a .kctf file holds the table record");
    return false;
  }
  const std::optional<pages::CsvSeparator> chosen = pages::SeparatorFromText(option->second);
  if (!chosen) {
    ReportError("--separator takes ',', ';' or 'tab', not '" + Printable(option->second) + "'");
    return false;
  }
  separator = *chosen;
  return true;
}

int RunTable(const CommandArgs& args) {
  // thin and clear are handled before the checks below and validate their own arguments.
  const std::string& action = args.positional[0];
  if (action == "thin") return RunTableThin(args);
  if (action == "clear") return RunTableClear(args);
  // The writing switches belong to the actions that write; --yes to the one that asks.
  if (HasFlag(args, "--yes") && action != "clear") {
    ReportError("'table " + Printable(action) + "' asks nothing; --yes is for 'table clear'");
    return kExitUsage;
  }
  if (action != "set" && action != "clear") {
    for (const std::string_view flag : {"--first", "--password-stdin", "--no-verify"})
      if (HasFlag(args, flag)) {
        ReportError("'table " + Printable(action) + "' writes nothing; " + std::string(flag) +
                    " is for 'table set' and 'table clear'");
        return kExitUsage;
      }
  }
  if (action != "get" && action != "set") {
    ReportError("'table " + Printable(action) +
                "': say 'table get FILE', 'table set FILE', 'table clear' or 'table thin IN OUT'");
    return kExitUsage;
  }
  // Two positionals: the action and FILE.
  if (args.positional.size() != 2 || args.options.contains("--points")) {
    ReportError("'table " + action + "' takes one FILE (and no --points)");
    return kExitUsage;
  }
  if (action == "set" && args.options.contains("--separator")) {
    ReportError("'table set' finds the separator in the file; --separator is for 'table get'");
    return kExitUsage;
  }
  const std::string& path = args.positional[1];
  TableFormat format = TableFormat::Csv;
  // The format is settled before get and set part, so both refuse a name whose format cannot be
  // told.
  if (!ChooseFormat(args, path, format)) return kExitUsage;
  if (action == "set") return RunTableSet(args, path, format);
  pages::CsvSeparator separator = pages::CsvSeparator::Comma;
  if (!SeparatorOption(args, format, separator)) return kExitUsage;
  // With several sensors FILE must hold a per-sensor part; this is checked once, before any
  // search.
  if (const int rc = CheckPerSensorFileName(args, path); rc != kExitOk) return rc;
  // One set of claims, shared by every sensor's call and given to RunOnSensors, so no two sensors
  // write the same file.
  PerSensorFileClaims claims;
  return RunOnSensors(
      args,
      [&](Session& session, SensorResult& result) {
        return TableGetOfSensor(args, path, format, separator, claims, session, result);
      },
      &claims);
}

// Every flag that any action takes; RunTable refuses the ones an action does not use.
constexpr std::string_view kTableFlags[] = {"--csv", "--kctf", "--password-stdin", "--no-verify", "--first", "--yes"};
constexpr std::string_view kTableOptions[] = {"--points", "--separator"};

}  // namespace

const Command kTableCommand{
    .name = "table",
    .usage =
        "table get [--csv|--kctf] FILE [--separator SEP] [--json] [--timeout-ms MS] [--port COMn | --ports LIST | "
        "--all-ports] | "
        "table set [--csv|--kctf] FILE [--password-stdin] [--no-verify] [--first] [--json] [--timeout-ms MS] "
        "[--port COMn | --ports LIST | --all-ports] | "
        "table clear [--yes] [--password-stdin] [--no-verify] [--first] [--json] [--timeout-ms MS] "
        "[--port COMn | --ports LIST | --all-ports] | "
        "table thin IN.csv OUT.csv [--points N] [--json]",
    .summary =
        "save the sensor's calibration table to FILE, write FILE's table to the sensor, clear it, or thin a "
        "capture",
    .details =
        "The format follows the file's extension (.csv or .kctf) unless --csv or --kctf says it.\n"
        "CSV, as spreadsheets write it: UTF-8 (with or without a byte order mark) or UTF-16 with one;\n"
        "a header row if wanted (any first row whose cells are not numbers), then one point per row,\n"
        "liters and data, at most 30; blank rows and empty cells at the end of a row are ignored.\n"
        "The first row gives the separator: a tab or a semicolon where it has one (both at once are\n"
        "refused), else a comma. With commas the decimal mark is a point; with semicolons or tabs it\n"
        "is a comma, and a point groups thousands (1.000 is a thousand). Numbers are whole (a\n"
        "fraction of zeros is accepted, 60,0); liters 0 to 65535, data 0 to 4095. A cell that fits\n"
        "neither reading is refused with its line and column. .kctf: the 124-byte table record.\n"
        "'table get' writes whole numbers separated by commas, or by SEP: ';' (or 'tab') makes a file\n"
        "that a spreadsheet with a decimal comma opens as two columns. It replaces FILE in one step;\n"
        "JSON keys: file, points, port. With --ports or --all-ports, {port} and {serial} in FILE\n"
        "stand for each sensor's port and serial ID, and FILE must hold one of them.\n"
        "'table set' refuses, before anything is sent, a table of fewer than 2 points or whose\n"
        "volumes or levels do not rise from point to point, and names the first point at fault.\n"
        "It writes the table with the rest of the settings as the configurator's \"Save Config\" >\n"
        "\"To Sensor\" does, reads it back and compares; its JSON adds file and points to the keys below.\n"
        "'table clear' empties the sensor's table (0 points) the same way, after a question\n"
        "(--yes answers it); its JSON adds points.\n"
        "'table thin' needs no sensor: it reads a capture of up to 1000 points from IN.csv (the\n"
        "CSV above, at least 2 points, levels rising), keeps at most N of them (default 30, first\n"
        "and last included) so that the largest error over the captured points, in litres, is as\n"
        "small as it can be, replaces OUT.csv with them in one step and prints that error. Of the\n"
        "choices with the same error it keeps the most points; fewer only when they are strictly\n"
        "better. A thinned table that 'table set' would refuse (volumes that do not rise) is not\n"
        "written. JSON keys: file, captured, points, largestErrorLiters.\n"
        "'table set' and 'table clear' write; --yes is for 'table clear' alone, the one that "
        "asks.\n" NARU_ASKING_WRITE_JOB_HELP,
    .valueOptions = kTableOptions,
    .flagOptions = kTableFlags,
    .minPositional = 1,
    .maxPositional = 3,
    .run = RunTable,
};

}  // namespace naru::cli
