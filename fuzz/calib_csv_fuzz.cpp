// Fuzzes the CSV reader of calibration tables with arbitrary bytes. A table it accepts must fit
// the sensor (at most 30 points, data within the level reading's range), say each point's line,
// and read back the same once written out with any separator; a refusal must name where the text
// went wrong and keep no points. The check before a write must name a point that exists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "pages/core/CalibrationCsv.h"
#include "pages/core/CalibrationTableCheck.h"
#include "pages/core/CalibrationTableModel.h"

namespace {

using namespace naru;
using namespace naru::pages;
using naru::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CalibCsvResult result = ParseCalibrationCsv(text);
  if (!result.ok()) {
    Check(result.points.empty() && result.lines.empty());
    Check(result.error.starts_with("line ") || result.error.starts_with("the file is empty"));
    return 0;
  }
  Check(result.points.size() <= static_cast<std::size_t>(kCalibPointsMax));
  for (const CalibPoint& point : result.points) Check(point.data <= kMaxLevelData);
  Check(result.lines.size() == result.points.size());
  for (std::size_t i = 1; i < result.lines.size(); ++i) Check(result.lines[i] > result.lines[i - 1]);

  const TableFault fault = CheckTableForSensor(result.points);
  Check(fault.point <= result.points.size() && (fault.point == 0 || !fault.ok()));

  CalibTable table{};
  SetCalibrationPoints(table, result.points);
  for (const CsvSeparator separator : {CsvSeparator::Comma, CsvSeparator::Semicolon, CsvSeparator::Tab}) {
    const CalibCsvResult again = ParseCalibrationCsv(FormatCalibrationCsv(table, separator));
    Check(again.ok() && again.points.size() == result.points.size());
    for (std::size_t i = 0; i < result.points.size(); ++i)
      Check(again.points[i].liters == result.points[i].liters && again.points[i].data == result.points[i].data);
  }
  return 0;
}
