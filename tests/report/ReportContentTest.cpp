// What the report says, before any layout: the form's settings in the window's labels with their
// units, the identity, the table, the user and the note.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "report/core/ComputerUser.h"
#include "report/core/ReportContent.h"
#include "settings/FormSettings.h"
#include "tests/support/Environment.h"
#include "tests/support/TimeZone.h"

namespace naru::report {
namespace {

// Sources gives full records, form texts, a port and a user, but no sensorForm or sensorTable, so
// every mark stays empty. baudIndex 4 is expected as "19200 bit/s" and sensorType 3 as "RS485".
ReportSources Sources() {
  ReportSources sources;
  RecordData& r = sources.records;
  r.params.device.serialId = 0x00C0FFEE;
  r.params.fwVersion = {2, 1, 8};
  SetFieldText(r.params.fwDate, "Dec 04 2020");
  SetFieldText(r.params.fwTime, "12:00:00");
  SetFieldText(r.hwVersion, "HW-2.1");
  SetFieldText(r.bootVersion, "BL-1.0");
  r.sensorType = 3;
  r.params.calib.pointCount = 3;
  r.params.calib.points[0] = {0, 100};
  r.params.calib.points[1] = {50, 2000};
  r.params.calib.points[2] = {100, 4000};
  sources.form.levelMin = "1.5";
  sources.form.levelMax = "8";
  sources.form.filterTime = "42";
  sources.form.prefix = "AAA";
  sources.form.actualLength = "1234";
  sources.form.baudIndex = 4;
  sources.port = "COM3 at 19200 bit/s";
  sources.user = {"tech", "Trần Văn An"};
  return sources;
}

// Returns the first row with that label, or nullptr so callers can assert that a row is absent.
const ReportRow* Find(const std::vector<ReportRow>& rows, std::string_view label) {
  for (const ReportRow& row : rows)
    if (row.label == label) return &row;
  return nullptr;
}

TEST(ReportContent, EveryValueThatTheSensorDoesNotHoldIsMarked) {
  // Without the sensor's own values (naructl reads them from the sensor) nothing is marked.
  const ReportContent unmarked = BuildReportContent(Sources());
  for (const ReportRow& row : unmarked.settings) EXPECT_EQ(row.mark, "") << row.label;
  EXPECT_EQ(unmarked.tableMark, "");

  // sensorForm starts as a copy of the form, so only the three fields changed below can differ.
  ReportSources sources = Sources();
  sources.sensorForm = sources.form;
  sources.sensorForm->filterTime = "60";     // typed 42, not saved
  sources.sensorForm->prefix = "";           // typed AAA
  sources.sensorForm->transmissionMode = 2;  // the form shows OFF
  sources.sensorTable = sources.records.params.calib;
  // Both the sensor's form and the sensor's table equal what the report shows, so no row and no
  // table is marked.
  const ReportContent same = BuildReportContent([&] {
    ReportSources s = sources;
    s.sensorForm = s.form;
    return s;
  }());
  for (const ReportRow& row : same.settings) EXPECT_EQ(row.mark, "") << row.label;
  EXPECT_EQ(same.tableMark, "");

  // The table is unmarked here because sensorTable was copied from the records' own calibration
  // table.
  const ReportContent marked = BuildReportContent(sources);
  for (const ReportRow& row : marked.settings) {
    const bool differs =
        row.label == "Filter time (s)" || row.label == "Prefix" || row.label == "Automatic transmission mode";
    EXPECT_EQ(row.mark, differs ? kNotOnSensor : "") << row.label;
  }
  EXPECT_EQ(marked.tableMark, "");

  // A table point, or the number of points, that the sensor holds otherwise marks the table.
  for (const auto& edit : std::vector<std::function<void(CalibTable&)>>{[](CalibTable& t) { t.points[1].data = 2001; },
                                                                        [](CalibTable& t) { t.points[2].liters = 99; },
                                                                        [](CalibTable& t) { t.pointCount = 2; }}) {
    // Each edit starts from a fresh copy, so exactly one change separates the sensor's table from
    // the report's.
    ReportSources s = sources;
    edit(*s.sensorTable);
    EXPECT_EQ(BuildReportContent(s).tableMark, kNotOnSensor);
  }
  // Points beyond the count are not the table's.
  ReportSources beyond = sources;
  // Index 5 lies beyond pointCount 3, so the comparison ignores it.
  beyond.sensorTable->points[5] = {7, 7};
  EXPECT_EQ(BuildReportContent(beyond).tableMark, "");
}

TEST(ReportContent, SettingsAreTheFormsTextsUnderTheWindowsLabelsWithUnits) {
  struct Case {
    std::string_view label;
    std::string_view shown;
  };
  // Sources leaves outputType at its default, which gives the Analog labels in volts.
  const ReportContent analog = BuildReportContent(Sources());
  // There is one settings row for each form setting.
  ASSERT_EQ(analog.settings.size(), settings::AllFormSettings().size());
  for (const Case& c :
       {Case{"Level min (1.0 ... 8.0V)", "1.5 V"}, Case{"Level max (2.0 ... 9.0V)", "8 V"},
        Case{"Output type", "Analog"}, Case{"Filter time (s)", "42 s"}, Case{"Automatic transmission mode", "OFF"},
        Case{"Prefix", "AAA"}, Case{"Postfix", "(empty)"}, Case{"Message interval (s)", "1 s"},
        Case{"Actual length (mm)", "1234 mm"}, Case{"Address (0-254)", "0"}, Case{"Autocalib feature", "Disable"},
        Case{"Parameter selection", "Units (0-4095)"}, Case{"Baud rate", "19200 bit/s"}}) {
    const ReportRow* row = Find(analog.settings, c.label);
    ASSERT_NE(row, nullptr) << c.label;
    EXPECT_EQ(row->ValueWithUnit(), c.shown) << c.label;
  }

  // With "Freq" the levels are in hertz, and Vietnamese labels follow the window's language.
  ReportSources freq = Sources();
  freq.form.outputType = 1;
  freq.form.baudIndex = -1;  // a rate that no entry has
  freq.language = text::Language::Vietnamese;
  const ReportContent vi = BuildReportContent(freq);
  ASSERT_NE(Find(vi.settings, "Mức thấp (0 ... 1500Hz)"), nullptr);
  // The same text "1.5" is now shown with Hz, under the Vietnamese label for the frequency range.
  EXPECT_EQ(Find(vi.settings, "Mức thấp (0 ... 1500Hz)")->ValueWithUnit(), "1.5 Hz");
  EXPECT_EQ(Find(vi.settings, "Thời gian lấy mẫu (s)")->ValueWithUnit(), "42 s");
  // An index with no entry gives the placeholder text in place of a rate.
  EXPECT_EQ(Find(vi.settings, "Tốc độ truyền")->ValueWithUnit(), "(nothing selected)");
}

TEST(ReportContent, IdentityTableDateAndUser) {
  ReportSources sources = Sources();
  // The time zone is held at UTC for the test, so the date is formatted with +0000.
  const test::TimeZone utc("UTC");
  sources.time = 1797577440;  // date -u -d @1797577440: 2026-12-18 07:04:00 UTC
  const ReportContent content = BuildReportContent(sources);
  EXPECT_EQ(content.date, "2026-12-18 07:04 +0000");
  // The user is shown as the full name followed by the login in parentheses.
  EXPECT_EQ(content.user, "Trần Văn An (tech)");
  const std::vector<ReportRow> identity = {{"Serial ID", "00C0FFEE", ""},
                                           {"Sensor type", "RS485", ""},
                                           {"Firmware version", "2.1.8 (Dec 04 2020 12:00:00)", ""},
                                           {"Hardware version", "HW-2.1", ""},
                                           {"Bootloader version", "BL-1.0", ""},
                                           {"Port", "COM3 at 19200 bit/s", ""}};
  EXPECT_EQ(content.identity, identity);
  ASSERT_EQ(content.table.size(), 3u);
  EXPECT_EQ(content.table[2].liters, 100);
  EXPECT_EQ(content.table[2].data, 4000);

  // Firmware 1.x has neither version, as the window shows; a count above 30 shows the 30 held.
  sources.records.params.fwVersion = {1, 0, 7};
  // The count of 200 is cut to the kCalibPointsMax points the table can hold.
  sources.records.params.calib.pointCount = 200;
  // With an empty port, the Port row is left out of the identity.
  sources.port.clear();
  const ReportContent old = BuildReportContent(sources);
  EXPECT_EQ(Find(old.identity, "Hardware version")->value, "N/A");
  EXPECT_EQ(Find(old.identity, "Bootloader version")->value, "N/A");
  EXPECT_EQ(Find(old.identity, "Port"), nullptr);
  EXPECT_EQ(old.table.size(), std::size_t(kCalibPointsMax));
}

TEST(ReportContent, NoteKeepsItsTextAndLinesAndDropsWhatNoFontShows) {
  const struct {
    const char* typed;
    const char* printed;
  } cases[] = {
      {"Tank 2, đã hiệu chuẩn\r\nline two\rline three\n", "Tank 2, đã hiệu chuẩn\nline two\nline three"},
      {"a\tb\x07"
       "c\x1b[31m",
       "a bc[31m"},
      {"\n\n", ""},
      {"", ""},
  };
  // CRLF and lone CR become LF and the trailing newline is dropped. A tab becomes a space, BEL and
  // ESC are dropped while the "[31m" after ESC stays, and a note of only newlines prints as empty.
  for (const auto& c : cases) EXPECT_EQ(PrintableNote(c.typed), c.printed) << c.typed;
}

TEST(ComputerUser, FullNameIsTheFirstPartOfTheCommentField) {
  const struct {
    const char* gecos;
    const char* fullName;
  } cases[] = {
      {"Nguyễn Thị Hoa,Room 4,555-1234,,", "Nguyễn Thị Hoa"},
      {"&  Smith", "Tech  Smith"},
      {"", ""},
      {",,,", ""},
      {"  Ann  ", "Ann"},
  };
  // Only the text before the first comma is used and trimmed at both ends, with inner spaces kept.
  // "&" becomes the login with its first letter raised: "tech" becomes "Tech".
  for (const auto& c : cases) EXPECT_EQ(FullNameFromGecos(c.gecos, "tech"), c.fullName) << c.gecos;
  // Display falls back to the login alone when the full name is empty or equals the login.
  EXPECT_EQ((ComputerUser{"tech", ""}).Display(), "tech");
  EXPECT_EQ((ComputerUser{"tech", "tech"}).Display(), "tech");

  // The process's own account: its login name, not whatever USER says.
  const char* user = std::getenv("USER");
  const std::string saved = user != nullptr ? user : "";
  test::SetEnv("USER", "someone-else");
  const ComputerUser me = CurrentComputerUser();
  // USER is restored, or unset if it was absent, so later tests see the environment unchanged.
  if (user != nullptr) test::SetEnv("USER", saved.c_str());
  else test::UnsetEnv("USER");
  EXPECT_FALSE(me.login.empty());
  EXPECT_NE(me.login, "someone-else");
}

}  // namespace
}  // namespace naru::report
