#pragma once
// What the installation report says, gathered from the window's form or from a sensor that
// naructl read: the sensor's identity, every setting as the form shows it with its unit, the
// calibration table, the date, the computer's user and the technician's note. No layout here.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "link/Records.h"
#include "report/core/ComputerUser.h"
#include "settings/FormValues.h"
#include "text/Language.h"

namespace naru::report {

/// One line of a block: a caption and its value (UTF-8), with the value's unit (may be empty).
struct ReportRow {
  std::string label;
  std::string value;
  std::string unit;
  /// kNotOnSensor when the value shown is not what the sensor holds; empty otherwise.
  std::string mark = {};

  /// The value followed by its unit ("60 s"), or the value alone.
  [[nodiscard]] std::string ValueWithUnit() const;
  bool operator==(const ReportRow&) const = default;
};

/// The mark of a value in the form that the sensor does not hold.
inline constexpr const char* kNotOnSensor = "not written to the sensor";

struct ReportContent {
  std::vector<ReportRow> identity;  ///< serial ID, sensor type, versions, port
  std::vector<ReportRow> settings;  ///< in the order of the window's controls, in its labels
  std::vector<CalibPoint> table;    ///< the points in use, in table order
  std::string tableMark;            ///< kNotOnSensor when the sensor holds another table
  std::string date;
  std::string user;
  std::string note;  ///< lines separated by "\n"; empty when the technician wrote none
};

/// Where the report's content comes from.
struct ReportSources {
  RecordData records{};                               ///< identity and calibration table
  settings::FormTexts form;                           ///< the settings as the form shows them
  text::Language language = text::Language::English;  ///< of the settings' labels
  std::string port;                                   ///< "COM3 at 19200 bit/s"; empty when not known
  std::time_t time = 0;
  ComputerUser user;
  std::string note;  ///< UTF-8 as typed
  /// The settings and the table as read from the sensor, when the report comes from a form that
  /// may hold edits: every value that differs from them is marked kNotOnSensor.
  std::optional<settings::FormTexts> sensorForm;
  std::optional<CalibTable> sensorTable;
};

[[nodiscard]] ReportContent BuildReportContent(const ReportSources& sources);

/// The local date and time of `time` with its offset from UTC ("2026-12-17 08:24 +0100").
[[nodiscard]] std::string ReportDate(std::time_t time);

/// The note as the report prints it: line breaks of any kind become "\n", a tab a space, and
/// the other control characters, which no font can show, are left out. Trailing blank lines go.
[[nodiscard]] std::string PrintableNote(std::string_view utf8);

}  // namespace naru::report
