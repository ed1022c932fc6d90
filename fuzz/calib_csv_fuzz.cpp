// Fuzzes the CSV reader of calibration tables with arbitrary text. A table it accepts must fit
// the sensor (at most 30 points, data within the level reading's range) and read back the same
// once written out; a refusal must name where the text went wrong and keep no points.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "pages/core/CalibrationCsv.h"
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
    Check(result.points.empty());
    Check(result.error.starts_with("line ") || result.error.starts_with("the file is empty"));
    return 0;
  }
  Check(result.points.size() <= static_cast<std::size_t>(kCalibPointsMax));
  for (const CalibPoint& point : result.points) Check(point.data <= kMaxLevelData);

  CalibTable table{};
  SetCalibrationPoints(table, result.points);
  const CalibCsvResult again = ParseCalibrationCsv(FormatCalibrationCsv(table));
  Check(again.ok() && again.points.size() == result.points.size());
  for (std::size_t i = 0; i < result.points.size(); ++i)
    Check(again.points[i].liters == result.points[i].liters && again.points[i].data == result.points[i].data);
  return 0;
}
