// naructl log: the job log, every write made to a sensor by naructl or the window, as text, CSV
// or JSON lines.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "joblog/JobDatabase.h"
#include "joblog/JobExport.h"
#include "joblog/JobLogPath.h"

namespace naru::cli {

namespace {

/// The filter of --serial and --since; false with `error` set for a value that is neither.
bool ParseFilter(const CommandArgs& args, joblog::JobFilter& filter, std::string& error) {
  // Each option is optional. A given option must parse, and an absent one leaves its field of the
  // filter as it was.
  if (const auto serial = args.options.find("--serial"); serial != args.options.end()) {
    const auto parsed = joblog::ParseSerial(serial->second);
    if (!parsed) {
      // The rejected value is echoed quoted through Printable, so the user sees what was read.
      error = "--serial wants the sensor's serial ID (1 to 8 hexadecimal digits, as 1A2B3C4D), not '" +
              Printable(serial->second) + "'";
      return false;
    }
    filter.serial = *parsed;
  }
  if (const auto since = args.options.find("--since"); since != args.options.end()) {
    const auto parsed = joblog::ParseUtcTime(since->second);
    if (!parsed) {
      error = "--since wants a UTC date YYYY-MM-DD or time YYYY-MM-DDTHH:MM:SS, not '" + Printable(since->second) + "'";
      return false;
    }
    filter.since = *parsed;
  }
  return true;
}

// Prints one line per job, then one indented line per change. A job with no serial and no port
// reads like "#3 <time> <operation> on an unknown sensor by naructl: <result>", with the error in
// parentheses only when there is one.
void PrintText(const joblog::Job& job) {
  std::string line = "#" + std::to_string(job.id) + " " + job.time + " " + job.operation + " on " +
                     (job.serial.empty() ? std::string("an unknown sensor") : job.serial) +
                     (job.port.empty() ? std::string() : " (" + job.port + ")") + " by " + job.program + ": " +
                     job.result + (job.error.empty() ? std::string() : " (" + job.error + ")");
  PrintLine(TerminalUtf8(line));
  for (const joblog::Change& change : job.changes) {
    // Where the change stands on the sensor; nothing for entries logged before states were kept.
    const std::string state = change.state.empty() ? std::string() : " [" + change.state + "]";
    // A password change never shows its old or new value, only that it happened, together with its
    // state.
    if (change.group == "Password") {
      PrintLine(TerminalUtf8("  password changed" + state));
      continue;
    }
    // An empty value shows as (empty), so a cleared field reads "old -> (empty)" rather than
    // ending in a bare arrow.
    const auto shown = [](const std::string& value) { return value.empty() ? std::string("(empty)") : value; };
    PrintLine(TerminalUtf8("  " + change.group + " / " + change.name + ": " + shown(change.oldValue) + " -> " +
                           shown(change.newValue) + state));
  }
}

int RunLog(const CommandArgs& args) {
  const bool csv = args.flags.contains("--csv");
  // The two formats exclude each other. Asking for both is a usage error, and it is checked before
  // the filter is parsed.
  if (csv && args.json) {
    ReportError("give --csv or --json, not both");
    return kExitUsage;
  }
  joblog::JobFilter filter;
  std::string error;
  if (!ParseFilter(args, filter, error)) {
    ReportError(error);
    return kExitUsage;
  }
  const std::string path = joblog::DefaultJobLogPath();
  // The CSV header goes out before the log is looked for, so CSV output has its header line even
  // when no job was ever logged.
  if (csv) PrintLine(joblog::CsvHeader());
  std::error_code ignored;
  // The error_code form of exists does not throw, and a failed check counts as no log. A missing
  // log gives a note and exit status 0, not a failure; an empty path means no folder for the log
  // was found.
  if (path.empty() || !std::filesystem::exists(path, ignored)) {
    ReportNote("no job has been logged yet" + (path.empty() ? std::string() : " (" + Printable(path) + ")"));
    return kExitOk;
  }
  const auto database = joblog::JobDatabase::OpenReadOnly(path, error);
  std::vector<joblog::Job> jobs;
  // A failed open and a failed query both end here, with exit status 1 and the error text made
  // printable.
  if (!database || !database->Query(filter, jobs, error)) {
    ReportError("the job log could not be read: " + Printable(error));
    return kExitFailure;
  }
  for (const joblog::Job& job : jobs) {
    if (args.json) {
      PrintLine(joblog::JsonLine(job));
    } else if (csv) {
      // CSV can give several rows for one job, one per changed value.
      for (const std::string& row : joblog::CsvRows(job)) PrintLine(row);
    } else {
      PrintText(job);
    }
  }
  return kExitOk;
}

// These options take a value. --csv is a flag without one, and --json is not listed here.
constexpr std::string_view kLogOptions[] = {"--serial", "--since"};
constexpr std::string_view kLogFlags[] = {"--csv"};

}  // namespace

// PortOptions::None: the command works on the log file alone and takes no port options.
const Command kLogCommand{
    .name = "log",
    .usage = "log [--serial ID] [--since DATE] [--csv|--json]",
    .summary = "show the job log: every write to a sensor, by naructl or the window",
    .details =
        "Reads $XDG_DATA_HOME/naru/jobs.sqlite (~/.local/share/naru/jobs.sqlite), oldest job first:\n"
        "the time (UTC), serial ID, port, operation, result and the values it changed (old -> new),\n"
        "each with where it stands on the sensor: [written], [not written] or [unknown] (nothing for\n"
        "entries logged before the log kept it).\n"
        "No password is ever logged; a password change shows as 'password changed'.\n"
        "Text is printed in the terminal's character set (with UTF-8, Ü as Ü); control characters as \\xNN.\n"
        "--serial ID    only the sensor with this serial ID (hexadecimal, as 1A2B3C4D)\n"
        "--since DATE   only jobs at or after DATE, a UTC date YYYY-MM-DD or time YYYY-MM-DDTHH:MM:SS\n"
        "--csv          a header line, then one row per changed value (the job's columns repeated,\n"
        "               then group, name, old, new and state)\n"
        "--json         one object per job: id, time, program, serial, port, operation, result, error\n"
        "               and changes (an array of objects with group, name, old, new and state: \"written\",\n"
        "               \"not written\", \"unknown\", or \"\" for entries logged before states were kept).\n"
        "Needs no sensor.",
    .valueOptions = kLogOptions,
    .flagOptions = kLogFlags,
    .minPositional = 0,
    .maxPositional = 0,
    .run = RunLog,
    .portOptions = PortOptions::None,
};

}  // namespace naru::cli
