#pragma once
// The job log as files for other programs: CSV for spreadsheets, JSON lines for scripts.
#include <string>
#include <string_view>
#include <vector>

#include "joblog/Job.h"

namespace naru::joblog {

/// The header line of the CSV form.
[[nodiscard]] std::string_view CsvHeader();
/// The CSV rows of a job: one per change, the job's columns repeated on each; a job without
/// changes is one row with empty change columns. A change's state ("written", "not written",
/// "unknown") is the last column, empty for changes logged before states were kept. Fields are
/// quoted where they need it.
[[nodiscard]] std::vector<std::string> CsvRows(const Job& job);

/// The job as one JSON object on one line; its changes are the array "changes" of objects with
/// "group", "name", "old", "new" and "state" (empty for changes logged before states were kept). Text is UTF-8;
/// a byte that is not part of valid UTF-8 is written as the code point of the same number.
[[nodiscard]] std::string JsonLine(const Job& job);

}  // namespace naru::joblog
