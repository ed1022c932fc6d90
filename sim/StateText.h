#pragma once
// The sensor's memory as text: one `name hex-bytes` line per record.
#include <string>

#include "link/Records.h"

namespace naru::sim {

/// Every record, one line each, in a fixed order: params, sensorType, working, history,
/// bootVersion, hwVersion, block6, block31, block65, block66.
[[nodiscard]] std::string StateToText(const RecordData& records);

/// Reads text made by StateToText into `records`. Blank lines and lines starting with '#' are
/// skipped; a record that is not named keeps its value. An unknown name, a repeated name, a bad
/// hex digit or a wrong length fails with `error` and leaves `records` unchanged.
[[nodiscard]] bool StateFromText(const std::string& text, RecordData& records, std::string* error);

}  // namespace naru::sim
