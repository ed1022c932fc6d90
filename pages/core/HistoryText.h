#pragma once
// The History page's report, built from the records without any widget.
#include <cstdint>
#include <string>

#include "link/Records.h"

namespace naru::pages {

/// `time` (seconds since 1970, unsigned) in the computer's local time as
/// "Www Mmm dd hh:mm:ss yyyy\n": English names, the day padded with a blank, 25 characters.
[[nodiscard]] std::string HistoryTimeText(std::uint32_t time);

/// The report: title, calibration frequencies, firmware build date and time, then one line per
/// valid entry (checksum right, code not 0) from entry 99 down to entry 0. Every line ends in
/// "\r\n"; the date-time text keeps its own line feed inside the entry's line. Texts of the
/// records are taken from the 8-bit code page; the result is UTF-8.
[[nodiscard]] std::string BuildHistoryText(const RecordData& records);

}  // namespace naru::pages
