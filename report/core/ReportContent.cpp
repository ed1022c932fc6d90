/*
 * Turns ReportSources into ReportContent. The identity rows come from the sensor's records, and
 * each form setting becomes one row with a caption in the chosen language and a unit. It also
 * gathers the clamped calibration points, the local date with its UTC offset, the user and a
 * cleaned note. When the sensor's own settings or table are given, rows and a table that differ
 * from them get kNotOnSensor. BuildReportContent is the entry point; the helpers in the unnamed
 * namespace serve it alone.
 */
#include "report/core/ReportContent.h"

#include <algorithm>
#include <cstdio>

#include "link/Codes.h"
#include "link/platform/LocalTime.h"
#include "settings/FormControlIds.h"
#include "settings/FormSettings.h"
#include "settings/Labels.h"
#include "text/CodePage.h"

namespace naru::report {
namespace {

/// The window's caption of a label by its control id, in `language`.
std::string WindowLabel(int id, text::Language language) {
  // A linear search over the window's label table; an id not in it gives an empty caption.
  for (const text::LabelText& label : settings::MainWindowLabels())
    if (label.id == id) return label.In(language);
  return {};
}

/// The caption that the window shows beside `field`, and the unit of its value.
ReportRow SettingCaption(settings::FormField field, const settings::FormTexts& form, text::Language language) {
  using settings::FormField;
  // The output type list without a selection counts as "Freq", as the form's rules read it.
  const bool freq = form.outputType != 0;
  const settings::LevelLabels levels = settings::LevelLabelTexts(language, freq);
  // The unit follows the same choice as the captions: volts only for index 0 (Analog), hertz for
  // any other index.
  const char* levelUnit = freq ? "Hz" : "V";
  switch (field) {
    case FormField::LevelMin: return {levels.levelMin, {}, levelUnit};
    case FormField::LevelMax: return {levels.levelMax, {}, levelUnit};
    case FormField::OutputType: return {WindowLabel(settings::IDC_STATIC_OUTPUT_TYPE, language), {}, {}};
    case FormField::FilterTime: return {WindowLabel(settings::IDC_STATIC_FILTER_TIME, language), {}, "s"};
    case FormField::TransmissionMode: return {WindowLabel(settings::IDC_STATIC_TRANSMISSION_MODE, language), {}, {}};
    case FormField::Prefix: return {WindowLabel(settings::IDC_STATIC_PREFIX, language), {}, {}};
    case FormField::Postfix: return {WindowLabel(settings::IDC_STATIC_POSTFIX, language), {}, {}};
    case FormField::MessageInterval: return {WindowLabel(settings::IDC_STATIC_MESSAGE_INTERVAL, language), {}, "s"};
    case FormField::ActualLength: return {WindowLabel(settings::IDC_STATIC_ACTUAL_LENGTH, language), {}, "mm"};
    case FormField::Address: return {WindowLabel(settings::IDC_STATIC_ADDRESS, language), {}, {}};
    // The window's caption of this list is the same in both languages.
    case FormField::Autocalib: return {"Autocalib feature", {}, {}};
    case FormField::ParameterSelection:
      return {WindowLabel(settings::IDC_STATIC_PARAMETER_SELECTION, language), {}, {}};
    case FormField::BaudRate: return {WindowLabel(settings::IDC_STATIC_BAUD_RATE, language), {}, "bit/s"};
  }
  // Reached for a field value the switch does not name; the row then has no caption and no unit.
  return {};
}

// A setting with list entries is a choice list, so its empty value means no selection rather than
// empty text.
bool IsListField(const settings::FormSetting& setting) { return !setting.entries.empty(); }

// Sensor fields are sized char arrays in the device's code page; FieldText reads the sized field
// and the result is converted to UTF-8 for the PDF.
std::string SensorText(const char* field, std::size_t size) { return text::CodePageToUtf8(FieldText(field, size)); }

std::vector<ReportRow> IdentityRows(const ReportSources& sources) {
  const ParameterBlock& params = sources.records.params;
  char serial[16];
  // Eight upper-case hex digits, zero padded: a serial of 0x1A2B gives "00001A2B".
  std::snprintf(serial, sizeof serial, "%08X", params.device.serialId);
  const std::string_view typeName = SensorTypeName(sources.records.sensorType);
  const FirmwareVersion& fw = params.fwVersion;
  std::string firmware = std::to_string(fw.major) + "." + std::to_string(fw.minor) + "." + std::to_string(fw.patch);
  const std::string built =
      SensorText(params.fwDate, sizeof params.fwDate) + " " + SensorText(params.fwTime, sizeof params.fwTime);
  // built is a lone space when both the date and time fields are empty; the parentheses are then
  // left off, giving "2.1.0" rather than "2.1.0 ( )".
  if (built != " ") firmware += " (" + built + ")";
  // Firmware 1.x has no hardware or bootloader version; the window shows N/A for them too.
  const bool oldFirmware = fw.major == 1;
  std::vector<ReportRow> rows = {
      {"Serial ID", serial, {}},
      {"Sensor type", typeName.empty() ? std::to_string(sources.records.sensorType) : std::string(typeName), {}},
      {"Firmware version", firmware, {}},
      {"Hardware version",
       oldFirmware ? "N/A" : SensorText(sources.records.hwVersion, sizeof sources.records.hwVersion),
       {}},
      {"Bootloader version",
       oldFirmware ? "N/A" : SensorText(sources.records.bootVersion, sizeof sources.records.bootVersion),
       {}},
  };
  // The port row appears only when the source knows the port.
  if (!sources.port.empty()) rows.push_back({"Port", sources.port, {}});
  return rows;
}

}  // namespace

std::string ReportRow::ValueWithUnit() const { return unit.empty() ? value : value + " " + unit; }

ReportContent BuildReportContent(const ReportSources& sources) {
  ReportContent content;
  content.identity = IdentityRows(sources);
  for (const settings::FormSetting& setting : settings::AllFormSettings()) {
    ReportRow row = SettingCaption(setting.field, sources.form, sources.language);
    row.value = settings::SettingValue(sources.form, setting);
    // The form's text is compared with the sensor's before any placeholder replaces an empty
    // value, so a placeholder alone never causes a mark, while an empty value against a set one
    // does.
    if (sources.sensorForm && settings::SettingValue(*sources.sensorForm, setting) != row.value)
      row.mark = kNotOnSensor;
    // The unit is dropped with the placeholder so that "(empty) s" never appears.
    if (row.value.empty()) {
      row.value = IsListField(setting) ? "(nothing selected)" : "(empty)";
      row.unit.clear();
    }
    content.settings.push_back(std::move(row));
  }
  const CalibTable& table = sources.records.params.calib;
  // A pointCount above kCalibPointsMax is clamped so the copy never reads past the points array;
  // the held table is clamped the same way.
  const int count = std::min<int>(table.pointCount, kCalibPointsMax);
  content.table.assign(table.points, table.points + count);
  if (sources.sensorTable) {
    const CalibTable& held = *sources.sensorTable;
    const int heldCount = std::min<int>(held.pointCount, kCalibPointsMax);
    // The tables count as the same only with equal clamped counts and equal liters and data in
    // every point, in order.
    const bool same = heldCount == count && std::equal(held.points, held.points + count, table.points,
                                                       [](const CalibPoint& a, const CalibPoint& b) {
                                                         return a.liters == b.liters && a.data == b.data;
                                                       });
    if (!same) content.tableMark = kNotOnSensor;
  }
  content.date = ReportDate(sources.time);
  content.user = sources.user.Display();
  content.note = PrintableNote(sources.note);
  return content;
}

std::string ReportDate(std::time_t time) {
  std::tm local{};
  long offsetSeconds = 0;
  // If the platform cannot convert the time, the date is empty, with no offset either.
  if (!platform::LocalTimeOf(time, local, offsetSeconds)) return {};
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  // The offset by hand: Windows' strftime writes the zone's name for %z.
  const int minutes = static_cast<int>((offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60 % (100 * 60));
  char offset[16];
  std::snprintf(offset, sizeof offset, " %c%02d%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(text, length) + offset;
}

std::string PrintableNote(std::string_view utf8) {
  std::string note;
  note.reserve(utf8.size());
  // Bytes from 0x80 up pass unchanged, so UTF-8 multibyte sequences survive; only ASCII controls
  // and DEL are dropped.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\r') {
      note += '\n';
      // "\r\n" gives one "\n", and a lone "\r" also gives one: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      note += '\n';
    } else if (c == '\t') {
      note += ' ';
    } else if (c >= 0x20 && c != 0x7F) {
      note += static_cast<char>(c);
    }
  }
  while (!note.empty() && (note.back() == '\n' || note.back() == ' ')) note.pop_back();
  return note;
}

}  // namespace naru::report
