// naructl table thin: a capture CSV in, the thinned table CSV out, its largest error printed.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/TableThin.h"
#include "link/platform/AtomicFile.h"
#include "pages/core/CalibrationCsv.h"
#include "pages/core/CalibrationTableCheck.h"
#include "pages/core/TableThinning.h"

namespace naru::cli {
namespace {

/// --points: 2 up to the sensor's table; false (reported) otherwise.
bool PointsOption(const CommandArgs& args, std::size_t& points) {
  // Without --points the caller's default in `points` stays as it was, and this is not an error.
  const auto option = args.options.find("--points");
  if (option == args.options.end()) return true;
  const std::string& text = option->second;
  unsigned value = 0;
  // from_chars into an unsigned takes no sign and no spaces. Trailing text such as "12x" leaves
  // `end` short of the text's end, and a number too large for unsigned sets `ec`. Each of these
  // fails like a value under 2 or over kCalibPointsMax.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 2 ||
      value > static_cast<unsigned>(kCalibPointsMax)) {
    ReportError("--points takes a whole number from 2 to " + std::to_string(kCalibPointsMax) + ", not '" +
                Printable(text) + "'");
    return false;
  }
  points = value;
  return true;
}

/// Litres with two decimals, as the error is shown and put in JSON.
std::string LitersText(double liters) {
  char text[32];
  // Rounds to two decimals, as in 1.234 giving "1.23"; that one text serves both the JSON and the
  // printed line.
  std::snprintf(text, sizeof text, "%.2f", liters);
  return text;
}

}  // namespace

int RunTableThin(const CommandArgs& args) {
  // positional[0] is "thin", so a correct call has exactly three: "thin", IN and OUT.
  if (args.positional.size() != 3) {
    ReportError("say 'table thin IN.csv OUT.csv [--points N]'");
    return kExitUsage;
  }
  const bool otherOptions = std::any_of(args.options.begin(), args.options.end(),
                                        [](const auto& option) { return option.first != "--points"; });
  // The command only does file work. Any value option other than --points, any flag and any port
  // choice end it with the usage exit code before a file is read.
  if (!args.flags.empty() || otherOptions || args.ManyPorts() || args.port != 0) {
    ReportError("'table thin' reads and writes files only; it takes --points and --json");
    return kExitUsage;
  }
  const std::string& inPath = args.positional[1];
  const std::string& outPath = args.positional[2];
  // The OUT name is checked before IN is loaded, so a wrong name fails at once.
  if (!pages::IsCalibrationCsvPath(outPath)) {
    ReportError("'table thin' writes a CSV table: give OUT a .csv name, not '" + Printable(outPath) + "'");
    return kExitUsage;
  }
  std::size_t maxPoints = pages::kThinnedPointsDefault;
  if (!PointsOption(args, maxPoints)) return kExitUsage;

  const pages::CalibCsvResult capture = pages::LoadCalibrationCsvFile(inPath, pages::CalibCsvKind::Capture);
  if (!capture.ok()) {
    ReportError(Printable(capture.error));
    return kExitFailure;
  }
  // Thinning keeps the first and the last point: a capture needs two.
  if (capture.points.size() < 2) {
    // A capture of zero or one point gets its message from the sensor check, so it reads like the
    // later refusal.
    ReportError(Printable(inPath + ": " + pages::CheckTableForSensor(capture.points).message));
    return kExitFailure;
  }
  // thinned.kept holds indices into capture.points, which are copied below in the order given.
  const pages::ThinningResult thinned = pages::ThinCapture(capture.points, maxPoints);
  if (!thinned.ok()) {
    ReportError(Printable(inPath + ": " + thinned.error));
    return kExitFailure;
  }

  std::vector<CalibPoint> kept;
  for (const std::size_t index : thinned.kept) kept.push_back(capture.points[index]);
  // A table that the sensor would be refused is not written either (a volume that does not rise).
  if (const pages::TableFault fault = pages::CheckTableForSensor(kept); !fault.ok()) {
    ReportError(Printable(inPath + ": the thinned table cannot be written to the sensor: " + fault.message));
    return kExitFailure;
  }
  // A value-initialised table is filled by SetCalibrationPoints, then formatted as the CSV text
  // that is written.
  CalibTable table{};
  pages::SetCalibrationPoints(table, kept);
  const std::string text = pages::FormatCalibrationCsv(table);
  std::string error;
  if (!platform::WriteFileAtomically(outPath, std::vector<std::uint8_t>(text.begin(), text.end()), error)) {
    ReportError(Printable(error));
    return kExitFailure;
  }

  const std::string largest = LitersText(thinned.largestError);
  // The JSON gives the capture's count and the kept count as unsigned 64-bit numbers, and the
  // error as number text.
  if (args.json) {
    PrintLine(JsonObject()
                  .Add("file", outPath)
                  .Add("captured", static_cast<std::uint64_t>(capture.points.size()))
                  .Add("points", static_cast<std::uint64_t>(kept.size()))
                  .AddNumberText("largestErrorLiters", largest)
                  .str());
  } else {
    // Example: "Kept 12 of 400 points in out.csv; largest error 0.37 L".
    PrintLine("Kept " + std::to_string(kept.size()) + " of " + std::to_string(capture.points.size()) + " points in " +
              Printable(outPath) + "; largest error " + largest + " L");
  }
  return kExitOk;
}

}  // namespace naru::cli
