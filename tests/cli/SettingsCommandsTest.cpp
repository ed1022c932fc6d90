// naructl get, set, table and history as a script runs them, against a simulated sensor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "joblog/JobDatabase.h"
#include "link/Codes.h"
#include "link/Records.h"
#include "settings/FormSettings.h"
#include "sim/SimSensor.h"
#include "tests/cli/NaructlFixture.h"

namespace naru {
namespace {

using test::FlatObject;
using test::Naructl;
using test::ParseFlatObject;
using test::ToolRun;

// The password that Rs232 below gives the simulated sensor.
const std::vector<std::string> kRightPassword = {"NARU_PASSWORD=pw-1"};

/// An RS232 sensor whose password is "pw-1".
void Rs232(RecordData& r) {
  // The RS232 type matters: it is why levelMin is refused as unused in
  // SetRefusesBeforeWritingAnything.
  r.sensorType = SENSOR_TYPE_RS232;
  SetFieldText(r.params.password, "pw-1");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes an authorise frame as the sign of a write. It scans the sensor's whole log, so a single
// authorised command earlier would make every later check true.
bool SentAnyWrite(const sim::SimSensor& sensor) {
  for (const sim::LoggedFrame& frame : sensor.FrameLog())
    if (frame.fmt == FMT_AUTHORIZE) return true;
  return false;
}

// Puts a newline after every line, the last one too: {"a","b"} gives "a\nb\n" and an empty list
// gives "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

/// What set printed after its result line, which names the save and whether it was read back.
std::string SettingsAfterResult(const ToolRun& run, std::string_view verified) {
  // A fixed text in place of the settings, so an empty output fails the comparison plainly instead
  // of indexing an empty vector.
  if (run.out.empty()) return "(nothing printed)";
  EXPECT_TRUE(run.out.front().starts_with("Save profile to device is done: sensor ")) << run.out.front();
  EXPECT_NE(run.out.front().find(verified), std::string::npos) << run.out.front();
  // The account of the write comes last: every group written.
  EXPECT_TRUE(run.out.back().starts_with("Written: output settings, ")) << run.out.back();
  // Drops the first and last lines: an output of four lines yields its two middle lines.
  return Joined({run.out.begin() + 1, run.out.end() - 1});
}

class SettingsCommands : public Naructl {};

TEST_F(SettingsCommands, GetShowsTheFormsValuesInItsUnitsAndKeepsOddBytesOffTheTerminal) {
  // Port 3 at 19200 bit/s. The edit sets values that show unit conversion, an unknown list entry
  // and bytes that need escaping.
  StartSensor(3, 19200, [](RecordData& r) {
    r.params.output.voltMinMv = 1500;
    r.params.output.actualLength = 12345;            // 0.1 mm: the form shows 1234 mm
    r.params.transmission.transmissionMode = 7;      // no entry in the list
    SetFieldText(r.params.prefix, "\x1b[2J\xe9\\");  // a terminal escape, an 8-bit letter, a backslash
  });
  const ToolRun text = RunTool({"get"});
  ASSERT_TRUE(text.ended);
  EXPECT_EQ(text.exitCode, 0);
  // 1500 mV prints as levelMin=1.5, and 12345 tenths of a mm print as 1234, cut rather than
  // rounded. The unknown mode 7 prints empty. In prefix, ESC and the backslash become \x escapes
  // and byte 0xe9 prints as UTF-8 é.
  EXPECT_EQ(Joined(text.out),
            "levelMin=1.5\nlevelMax=5\noutputType=Analog\nfilterTime=10\ntransmissionMode=\n"
            "prefix=\\x1b[2J\xc3\xa9\\x5c\npostfix=\nmessageInterval=1\nactualLength=1234\naddress=1\n"
            "autocalib=Disable\nparameterSelection=Units (0-4095)\nbaudRate=19200\n");

  const ToolRun json = RunTool({"get", "--json", "actualLength", "prefix", "transmissionMode", "outputType"});
  EXPECT_EQ(json.exitCode, 0);
  // Only the named settings plus four fixed keys. JSON gives the raw prefix bytes back, reports
  // the unknown mode as null and gives actualLength as a bare number.
  const FlatObject object = OnlyObject(json);
  EXPECT_EQ(object.size(), 8u) << "port, serial, result, error and the four settings";
  EXPECT_EQ(object.at("actualLength").text, "1234");
  EXPECT_FALSE(object.at("actualLength").isString);
  EXPECT_EQ(object.at("prefix").text, "\x1b[2J\xe9\\");
  EXPECT_EQ(object.at("transmissionMode").text, "null");
  EXPECT_EQ(object.at("outputType").text, "Analog");

  // Setting names are case-sensitive: the lower-case spelling is a usage error, exit 2.
  ExpectOneLineError(RunTool({"get", "filtertime"}), 2);
}

TEST_F(SettingsCommands, GetHelpListsEverySettingWithItsUnitOrEntries) {
  const ToolRun run = RunTool({"get", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  const std::string help = Joined(run.out);
  // Checks each setting's name and help text against the form's own list, so a setting added there
  // must show in get --help.
  for (const settings::FormSetting& setting : settings::AllFormSettings())
    EXPECT_NE(help.find("  " + std::string(setting.name) + ": " + std::string(setting.help)), std::string::npos)
        << setting.name;
  EXPECT_NE(help.find("actualLength: mm, 100 to 6000"), std::string::npos);
  EXPECT_NE(help.find("\"ASCII-EXT-DVT\""), std::string::npos);
}

TEST_F(SettingsCommands, SetChangesOnlyTheNamedSettingsUnderThePasswordAndReadsThemBack) {
  StartSensor(2, 9600, Rs232);
  const RecordData before = sensor().Records();
  // transmissionMode is given in lower case and printed as ASCII-EXT. prefix is accepted only
  // because the same command switches the mode to ASCII-EXT; alone it is refused, as in the next
  // test.
  const ToolRun run =
      RunTool({"set", "filterTime=30", "transmissionMode=ascii-ext", "prefix=AB", "actualLength=1234"}, kRightPassword);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0) << Joined(run.err);
  EXPECT_TRUE(run.err.empty());
  EXPECT_EQ(SettingsAfterResult(run, "read back and compared"),
            "filterTime=30\ntransmissionMode=ASCII-EXT\nprefix=AB\nactualLength=1234\n");

  // Expected block: the old one with the four changes, actualLength in tenths (1234 mm is 12340)
  // and ASCII-EXT as 3. The memcmp over the whole block shows no unnamed setting moved.
  ParameterBlock expected = before.params;
  expected.transmission.filterTime = 30;
  expected.transmission.transmissionMode = 3;
  SetFieldText(expected.prefix, "AB");
  expected.output.actualLength = 12340;
  const ParameterBlock after = sensor().Records().params;
  EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
  // Every write of the save (its fmt codes, from the protocol's description) came authorised.
  const std::set<int> saveWrites = {37, 3, 10, 17, 39, 19, 23, 53, 13, 14};
  std::set<int> written;
  for (const sim::LoggedFrame& frame : sensor().FrameLog()) {
    if (!saveWrites.contains(frame.fmt)) continue;
    written.insert(frame.fmt);
    EXPECT_TRUE(frame.authorized) << int(frame.fmt);
  }
  EXPECT_EQ(written, saveWrites);
}

TEST_F(SettingsCommands, SetRefusesBeforeWritingAnything) {
  StartSensor(2, 9600, Rs232);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exitCode;
    std::string error;
  } cases[] = {
      {{"set", "filterTime=30"},
       {"NARU_PASSWORD"},
       5,
       "naructl: no password: give it with --password-stdin (one line on standard input) or in NARU_PASSWORD, or "
       "let the configurator window remember it (none is remembered for this user, or the keyring did not give "
       "it)"},
      {{"set", "filterTime=30"},
       {"NARU_PASSWORD=pw-2"},
       5,
       "naructl: the password from NARU_PASSWORD is not the one of the sensor on COM2 at 9600 bit/s; nothing was "
       "written"},
      {{"set", "filterTime=30"},
       {"NARU_PASSWORD=123456789"},
       5,
       "naructl: the password from NARU_PASSWORD is not the one of the sensor on COM2 at 9600 bit/s; nothing was "
       "written"},
      {{"set", "filterTime=0"}, kRightPassword, 2, "naructl: filterTime: Enter an integer between 1 and 255."},
      {{"set", "actualLength=99"}, kRightPassword, 2, "naructl: actualLength: Enter an integer between 100 and 6000."},
      {{"set", "outputType=Sine"}, kRightPassword, 2, "naructl: outputType: Choose one of \"Analog\", \"Freq\"."},
      {{"set", "filterTime"}, kRightPassword, 2, "naructl: 'filterTime' is not NAME=VALUE"},
      {{"set", "filter=1"}, kRightPassword, 2, "naructl: unknown setting 'filter'; 'naructl get --help' lists them"},
      {{"set", "address=1", "address=2"}, kRightPassword, 2, "naructl: address is given twice"},
      {{"set", "levelMin=2"},
       kRightPassword,
       1,
       "naructl: levelMin cannot be changed on the sensor on COM2 at 9600 bit/s: a sensor of type RS232 does not use "
       "it; "
       "nothing was written"},
      {{"set", "prefix=AB"},
       kRightPassword,
       1,
       "naructl: prefix cannot be changed on the sensor on COM2 at 9600 bit/s: only while transmissionMode is "
       "ASCII-EXT; nothing was written"},
  };
  // All cases run against one sensor, so each one must refuse before authorising, or SentAnyWrite
  // would stay true for every later case.
  const RecordData before = sensor().Records();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ToolRun run = RunTool(c.args, c.env);
    ExpectOneLineError(run, c.exitCode);
    EXPECT_EQ(Joined(run.err), c.error + "\n");
    EXPECT_FALSE(SentAnyWrite(sensor()));
  }
  const RecordData after = sensor().Records();
  EXPECT_EQ(std::memcmp(&after.params, &before.params, sizeof after.params), 0);
}

TEST_F(SettingsCommands, AReadBackThatDiffersIsExitStatus4NamingTheSetting) {
  StartSensor(2, 9600, Rs232);
  // The read-back's first request goes unanswered; while the tool waits for it, the sensor's
  // filter time changes behind its back.
  sim::Fault silence = sim::MakeFault(sim::FaultKind::Silence, FMT_GET_SERIAL_ID);
  silence.skip = 1;  // the first load's request
  sensor().InjectFault(silence);
  // 12 frames for the load and 20 for the save, so frame 33 is the unanswered read-back request.
  // The meddler changes filterTime exactly while the tool waits on it.
  constexpr std::size_t kLoadAndSaveFrames = 12 + 20;
  std::thread meddler([this] {
    // If the frame never comes within 30 s, nothing is edited and the exit status check below
    // fails.
    if (sensor().WaitForFrames(kLoadAndSaveFrames + 1, std::chrono::seconds(30)))
      sensor().EditRecords([](RecordData& r) { r.params.transmission.filterTime = 99; });
  });
  const ToolRun run = RunTool({"set", "filterTime=30"}, kRightPassword);
  meddler.join();
  // Exit 4 means the write went out but the read-back did not match. The message names the setting
  // with both the value written and the value read.
  ExpectOneLineError(run, 4, "Written: ");
  EXPECT_NE(Joined(run.err).find("what was read back differs in: filterTime: wrote '30', read back '99'"),
            std::string::npos)
      << Joined(run.err);

  // Without the read-back the same write succeeds and prints what was written.
  const ToolRun unchecked = RunTool({"set", "filterTime=31", "--no-verify"}, kRightPassword);
  EXPECT_EQ(unchecked.exitCode, 0);
  EXPECT_EQ(SettingsAfterResult(unchecked, "not verified"), "filterTime=31\n");
}

TEST_F(SettingsCommands, ANewLineSpeedIsFollowedForTheReadBack) {
  StartSensor(4, 19200, Rs232);
  // The sensor switches to 4800 bit/s after the save, so the read-back only succeeds if the tool
  // follows it to the new speed.
  const ToolRun run = RunTool({"set", "baudRate=4800", "address=12"}, kRightPassword);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0) << Joined(run.err);
  EXPECT_EQ(SettingsAfterResult(run, "read back and compared"), "baudRate=4800\naddress=12\n");
  EXPECT_EQ(sensor().LineSpeed(), 4800u);
  EXPECT_EQ(sensor().Records().params.device.address, 12);
}

TEST_F(SettingsCommands, TableGetSavesCsvOrTheTableRecord) {
  StartSensor(3, 19200);
  const std::string csv = dir_.path() + "/table.csv";
  const ToolRun run = RunTool({"table", "get", csv});
  EXPECT_EQ(run.exitCode, 0) << Joined(run.err);
  // The factory table the sensor starts with: five points rising to 60 L. The default separator is
  // a comma.
  EXPECT_EQ(ReadFile(csv), "liters,data\n0,0\n14,1000\n29,2000\n44,3000\n60,4095\n");

  const std::string raw = dir_.path() + "/table.any";
  EXPECT_EQ(RunTool({"table", "get", "--kctf", raw}).exitCode, 0);
  const CalibTable table = sensor().Records().params.calib;
  // With --kctf the file is the raw CalibTable record, byte for byte.
  EXPECT_EQ(ReadFile(raw), std::string(reinterpret_cast<const char*>(&table), sizeof table));

  // For a spreadsheet with a decimal comma: semicolons, which it opens as two columns.
  const std::string semicolons = dir_.path() + "/semicolons.csv";
  EXPECT_EQ(RunTool({"table", "get", semicolons, "--separator", ";"}).exitCode, 0);
  EXPECT_EQ(ReadFile(semicolons), "liters;data\n0;0\n14;1000\n29;2000\n44;3000\n60;4095\n");
  EXPECT_EQ(RunTool({"table", "get", dir_.path() + "/tabs.csv", "--separator", "tab"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir_.path() + "/tabs.csv"), "liters\tdata\n0\t0\n14\t1000\n29\t2000\n44\t3000\n60\t4095\n");

  // Refused here: a .txt name, both formats at once, an unknown subcommand and a missing file
  // argument.
  ExpectOneLineError(RunTool({"table", "get", dir_.path() + "/table.txt"}), 2);
  ExpectOneLineError(RunTool({"table", "get", "--csv", "--kctf", csv}), 2);
  ExpectOneLineError(RunTool({"table", "put", csv}), 2);
  ExpectOneLineError(RunTool({"table", "get"}), 2);
  // Only ',', ';' and 'tab' are accepted. An empty, doubled or spelled-out separator gets the same
  // one-line refusal.
  for (const char* separator : {".", "", ";;", "semicolon"}) {
    const ToolRun refused = RunTool({"table", "get", csv, "--separator", separator});
    ExpectOneLineError(refused, 2);
    if (!refused.err.empty()) {
      EXPECT_EQ(refused.err.front(),
                std::string("naructl: --separator takes ',', ';' or 'tab', not '") + separator + "'");
    }
  }
  // --separator works only with table get: it is refused with a .kctf file and with table set.
  ExpectOneLineError(RunTool({"table", "get", raw, "--kctf", "--separator", ";"}), 2);
  ExpectOneLineError(RunTool({"table", "set", csv, "--separator", ";"}), 2);
}

TEST_F(SettingsCommands, TableSetWritesTheFilesTableAndReadsItBack) {
  StartSensor(3, 19200, Rs232);
  const std::string csv = dir_.path() + "/in.csv";
  // table set picks up the semicolon from the file itself. It accepts CRLF line ends and reads
  // "100,0" with a decimal comma as 100.
  std::ofstream(csv) << "liters;data\r\n0;100\r\n100,0;4000\r\n";
  const ToolRun run = RunTool({"table", "set", csv, "--json"}, kRightPassword);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0) << Joined(run.err);
  const FlatObject object = OnlyObject(run);
  EXPECT_EQ(object.at("points").text, "2");
  EXPECT_EQ(object.at("verified").text, "true");
  CalibTable table = sensor().Records().params.calib;
  EXPECT_EQ(table.pointCount, 2);
  EXPECT_EQ(table.points[1].liters, 100);
  EXPECT_EQ(table.points[1].data, 4000);
  // The factory table had five points. Writing two must zero the points beyond them instead of
  // leaving the old ones.
  EXPECT_EQ(table.points[2].liters | table.points[2].data, 0);  // the factory's third point is gone
  // Logged as the table's write, with its points and where each stands.
  {
    std::string error;
    std::vector<joblog::Job> jobs;
    // Exactly one job is expected, because the write above is the only one logged in this test's
    // folder. Points are named from 1, so point2 is points[1].
    auto db = joblog::JobDatabase::Open(dir_.path() + "/naru/jobs.sqlite", false, error);
    ASSERT_TRUE(db != nullptr && db->Query({}, jobs, error)) << error;
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].operation, "save calibration table");
    EXPECT_EQ(jobs[0].result, "ok");
    const auto point2 = std::find_if(jobs[0].changes.begin(), jobs[0].changes.end(),
                                     [](const joblog::Change& c) { return c.name == "point2"; });
    ASSERT_NE(point2, jobs[0].changes.end());
    EXPECT_EQ(point2->newValue, "100 L / 4000");
    EXPECT_EQ(point2->state, "written");
  }

  // A German spreadsheet's file: a point groups thousands there, so 1.000 is a thousand litres.
  const std::string german = dir_.path() + "/german.csv";
  // Point thousands: 1.000 and 2.000 become 1000 and 2000, giving five points from 0 to 3000 L.
  std::ofstream(german) << "Liter;Daten\r\n0;310\r\n500;1020\r\n1.000;1750\r\n2.000;2850\r\n3.000;3900\r\n";
  EXPECT_EQ(RunTool({"table", "set", german}, kRightPassword).exitCode, 0);
  table = sensor().Records().params.calib;
  ASSERT_EQ(table.pointCount, 5);
  const std::uint16_t liters[] = {0, 500, 1000, 2000, 3000};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(table.points[i].liters, liters[i]) << i;

  // A .kctf file goes over the record byte for byte.
  CalibTable fromFile{};
  // Point 0 stays all zero. The memcmp checks the whole record, unused points included.
  fromFile.pointCount = 3;
  fromFile.points[1] = {30, 2000};
  fromFile.points[2] = {60, 3900};
  const std::string kctf = dir_.path() + "/in.kctf";
  std::ofstream(kctf, std::ios::binary).write(reinterpret_cast<const char*>(&fromFile), sizeof fromFile);
  EXPECT_EQ(RunTool({"table", "set", kctf}, kRightPassword).exitCode, 0);
  table = sensor().Records().params.calib;
  EXPECT_EQ(std::memcmp(&table, &fromFile, sizeof table), 0);
}

TEST_F(SettingsCommands, TableThinWritesTheBestPointsOfACaptureWithoutASensor) {
  // 40 points on two straight stretches: three points give them exactly.
  std::string kinked = "liters,data\n";
  for (int i = 0; i < 40; ++i)
    kinked += std::to_string(i <= 30 ? i * 10 : 300 + (i - 30) * 50) + "," + std::to_string(i * 100) + "\n";
  const std::string in = dir_.path() + "/capture.csv";
  std::ofstream(in) << kinked;
  const std::string out = dir_.path() + "/table.csv";
  const ToolRun text = RunTool({"table", "thin", in, out, "--points", "3"});
  ASSERT_TRUE(text.ended);
  EXPECT_EQ(text.exitCode, 0) << Joined(text.err);
  EXPECT_EQ(Joined(text.out), "Kept 3 of 40 points in " + out + "; largest error 0.00 L\n");
  EXPECT_EQ(ReadFile(out), "liters,data\n0,0\n300,3000\n750,3900\n");

  // 60 points on a curve: at most the sensor's 30 (fewer where fewer leave no larger error),
  // from the first point to the last.
  std::string curved = "liters,data\n";
  // i*i*i/20 uses integer division. The last point, i=59, gives 205379/20 = 10268 at data 3540,
  // which the ends_with check expects.
  for (int i = 0; i < 60; ++i) curved += std::to_string(i * i * i / 20) + "," + std::to_string(i * 60) + "\n";
  std::ofstream(in) << curved;
  const FlatObject json = OnlyObject(RunTool({"table", "thin", in, out, "--json"}));
  EXPECT_EQ(json.at("file").text, out);
  EXPECT_EQ(json.at("captured").text, "60");
  const int points = std::stoi(json.at("points").text);
  EXPECT_TRUE(points > 2 && points <= 30) << points;
  EXPECT_GT(std::stod(json.at("largestErrorLiters").text), 0.0);
  const std::string table = ReadFile(out);
  // One line per kept point plus the header line.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), points + 1);
  EXPECT_TRUE(table.starts_with("liters,data\n0,0\n") && table.ends_with("\n10268,3540\n")) << table;
}

TEST_F(SettingsCommands, TableThinRefusesABadCaptureOrCountAndWritesNothing) {
  const std::string falling = dir_.path() + "/falling.csv";
  // falling has levels that drop, bad has a word as a value, headerOnly has no points and
  // volumesFalling has litres that drop.
  std::ofstream(falling) << "liters,data\n0,100\n10,300\n20,200\n";
  const std::string bad = dir_.path() + "/bad.csv";
  std::ofstream(bad) << "liters,data\n0,100\n5,x\n";
  const std::string headerOnly = dir_.path() + "/header.csv";
  std::ofstream(headerOnly) << "liters,data\n";
  const std::string volumesFalling = dir_.path() + "/volumes.csv";
  std::ofstream(volumesFalling) << "liters,data\n0,100\n10,200\n5,300\n";
  const std::string out = dir_.path() + "/out.csv";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string error;  // empty: only its being one line is checked
  } cases[] = {
      {{"table", "thin", falling, out},
       1,
       "naructl: " + falling +
           ": the levels must rise from point to point: point 3 (data 200) does not rise above point 2 (data 300)"},
      {{"table", "thin", volumesFalling, out},
       1,
       "naructl: " + volumesFalling +
           ": the thinned table cannot be written to the sensor: point 3 (5 L) does not rise above point 2 (10 L); "
           "the volumes must rise from point to point"},
      {{"table", "thin", headerOnly, out},
       1,
       "naructl: " + headerOnly + ": the table has no points; it needs at least 2"},
      {{"table", "thin", falling, out, "--separator", ";"}, 2, ""},
      {{"table", "thin", bad, out}, 1, "naructl: " + bad + ": line 3, column 2: \"x\" is not a number"},
      {{"table", "thin", dir_.path() + "/missing.csv", out}, 1, ""},
      {{"table", "thin", falling, out, "--points", "1"},
       2,
       "naructl: --points takes a whole number from 2 to 30, not '1'"},
      {{"table", "thin", falling, out, "--points", "31"}, 2, ""},
      {{"table", "thin", falling, out, "--points", "3x"}, 2, ""},
      {{"table", "thin", falling, dir_.path() + "/out.kctf"}, 2, ""},
      {{"table", "thin", falling}, 2, ""},
      {{"table", "thin", falling, out, "--yes"}, 2, ""},
      {{"table", "get", out, "--points", "5"}, 2, ""},
  };
  // Whatever the refusal, the output file must never be created, checked once after every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolRun run = RunTool(c.args);
    ExpectOneLineError(run, c.exitCode);
    if (!c.error.empty() && !run.err.empty()) {
      EXPECT_EQ(run.err.front(), c.error);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

/// Writes `text` to a file of the test's folder and returns its path.
std::string WriteTestFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  // Binary mode keeps the text's bytes exactly as given, CRLF included.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

/// The whole table record of `points`, as a .kctf file holds it.
std::string TableRecordBytes(std::initializer_list<CalibPoint> points) {
  // Starts from a zeroed record, so the count is the number of points given and every slot after
  // them is zero. An empty list gives count 0.
  CalibTable table{};
  table.pointCount = static_cast<std::uint8_t>(points.size());
  std::copy(points.begin(), points.end(), table.points);
  return std::string(reinterpret_cast<const char*>(&table), sizeof table);
}

TEST_F(SettingsCommands, TableSetRefusesABadFileOrPasswordBeforeWriting) {
  StartSensor(3, 19200, Rs232);
  const std::string& d = dir_.path();
  const std::string bad = WriteTestFile(d, "bad.csv", "liters,data\n0,100\n5,x\n");
  std::string many = "liters,data\n";
  for (int i = 0; i < 31; ++i) many += std::to_string(i) + ",1\n";
  const std::string tooMany = WriteTestFile(d, "many.csv", many);
  CalibTable counted{};
  counted.pointCount = 31;
  const std::string tooManyRaw =
      WriteTestFile(d, "many.kctf", std::string(reinterpret_cast<const char*>(&counted), sizeof counted));
  const std::string good = WriteTestFile(d, "good.csv", "liters,data\n0,1\n10,2\n");
  const std::string falling =
      WriteTestFile(d, "falling.csv", "liters;data\n\n0;100\n50;1000\n60;1500\n55;1600\n70;1700\n");
  const std::string headerOnly = WriteTestFile(d, "header.csv", "liters;data\r\n");
  const std::string onePoint = WriteTestFile(d, "one.csv", "liters,data\n0,100\n");
  const std::string levelsFalling = WriteTestFile(d, "levels.csv", "0,4000\n50,2000\n100,100\n");
  // In a semicolon file a point groups thousands, so "1.5" is refused instead of being read as one
  // and a half.
  const std::string pointDecimals = WriteTestFile(d, "points.csv", "liters;data\n0;100\n1.5;200\n");
  const std::string emptyRaw = WriteTestFile(d, "empty.kctf", TableRecordBytes({}));
  const std::string fallingRaw = WriteTestFile(d, "falling.kctf", TableRecordBytes({{0, 100}, {50, 90}}));
  const std::string clearHint = " ('naructl table clear' empties the sensor's table)";

  const struct {
    std::string file;
    std::vector<std::string> env;
    int exitCode;
    std::string error;
  } cases[] = {
      {bad, kRightPassword, 1, "naructl: " + bad + ": line 3, column 2: \"x\" is not a number"},
      {tooMany, kRightPassword, 1,
       "naructl: " + tooMany + ": line 32: more than 30 points; the sensor's table holds at most 30"},
      {tooManyRaw, kRightPassword, 1,
       "naructl: '" + tooManyRaw + "' counts 31 points; the sensor's table holds at most 30"},
      {falling, kRightPassword, 1,
       "naructl: " + falling +
           ": line 6: point 4 (55 L) does not rise above point 3 (60 L); the volumes must rise from point to point"},
      {headerOnly, kRightPassword, 1,
       "naructl: " + headerOnly + ": the table has no points; it needs at least 2" + clearHint},
      {onePoint, kRightPassword, 1,
       "naructl: " + onePoint + ": the table has 1 point; it needs at least 2" + clearHint},
      {levelsFalling, kRightPassword, 1,
       "naructl: " + levelsFalling +
           ": line 2: point 2 (data 2000) does not rise above point 1 (data 4000); the levels must rise from point "
           "to point"},
      {pointDecimals, kRightPassword, 1,
       "naructl: " + pointDecimals +
           ": line 3, column 1: \"1.5\" is not a number: in a file separated by semicolons the decimal mark is a "
           "comma, and a point groups thousands (1.000 is a thousand)"},
      {emptyRaw, kRightPassword, 1,
       "naructl: " + emptyRaw + ": the table has no points; it needs at least 2" + clearHint},
      {fallingRaw, kRightPassword, 1,
       "naructl: " + fallingRaw +
           ": point 2 (data 90) does not rise above point 1 (data 100); the levels must rise from point to point"},
      // Refused before the password is even looked for: a bad file is the first thing said.
      {falling, {}, 1, ""},
  };
  const CalibTable before = sensor().Records().params.calib;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolRun run = RunTool({"table", "set", c.file}, c.env);
    ExpectOneLineError(run, c.exitCode);
    if (!c.error.empty()) {
      EXPECT_EQ(Joined(run.err), c.error + "\n");
    }
  }
  // Not one frame: the sensor was not even looked for.
  EXPECT_TRUE(sensor().FrameLog().empty());

  // A wrong password talks to the sensor but must authorise nothing, which the check at the end
  // confirms.
  const ToolRun wrongPassword = RunTool({"table", "set", good}, {"NARU_PASSWORD=nope"});
  ExpectOneLineError(wrongPassword, 5);
  EXPECT_EQ(Joined(wrongPassword.err),
            "naructl: the password from NARU_PASSWORD is not the one of the sensor on COM3 at 19200 bit/s; nothing "
            "was written\n");

  // A short .kctf file takes the rest of its table from the sensor's: checked once that is loaded.
  // The factory table has 5 points rising to 60 L; a first point of 100 L makes the second fall.
  CalibTable shortTable{};
  shortTable.pointCount = 5;
  shortTable.points[0] = {100, 0};
  // Holds only the record's head and its first point. The missing points come from the sensor's
  // factory table, whose point 2 is 14 L, below the 100 L of point 1.
  const std::string shortRaw = WriteTestFile(
      d, "short.kctf",
      std::string(reinterpret_cast<const char*>(&shortTable), offsetof(CalibTable, points) + sizeof(CalibPoint)));
  const ToolRun lateRefusal = RunTool({"table", "set", shortRaw}, kRightPassword);
  ExpectOneLineError(lateRefusal, 1);
  EXPECT_EQ(Joined(lateRefusal.err),
            "naructl: " + shortRaw +
                ": point 2 (14 L) does not rise above point 1 (100 L); the volumes must rise from point to point; "
                "nothing was written\n");

  // This covers the wrong password and the late refusal too: the sensor's table must be byte for
  // byte what it was.
  EXPECT_FALSE(SentAnyWrite(sensor()));
  const CalibTable after = sensor().Records().params.calib;
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
}

TEST_F(SettingsCommands, TableClearEmptiesTheTableOnPurposeOnly) {
  StartSensor(3, 19200, Rs232);
  // Without a terminal to ask on, only --yes confirms; nothing is sent before.
  const ToolRun unconfirmed = RunTool({"table", "clear"}, kRightPassword);
  ExpectOneLineError(unconfirmed, 2);
  EXPECT_TRUE(sensor().FrameLog().empty());
  // A file argument, a separator and a wrong password are each refused too, and the factory's five
  // points stay.
  ExpectOneLineError(RunTool({"table", "clear", dir_.path() + "/x.csv", "--yes"}, kRightPassword), 2);
  ExpectOneLineError(RunTool({"table", "clear", "--yes", "--separator", ";"}, kRightPassword), 2);
  ExpectOneLineError(RunTool({"table", "clear", "--yes"}, {"NARU_PASSWORD=nope"}), 5);
  EXPECT_FALSE(SentAnyWrite(sensor()));
  EXPECT_EQ(sensor().Records().params.calib.pointCount, 5);

  const ToolRun run = RunTool({"table", "clear", "--yes", "--json"}, kRightPassword);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0) << Joined(run.err);
  const FlatObject object = OnlyObject(run);
  EXPECT_EQ(object.at("command").text, "table clear");
  EXPECT_EQ(object.at("points").text, "0");
  EXPECT_EQ(object.at("verified").text, "true");
  const CalibTable table = sensor().Records().params.calib;
  EXPECT_EQ(table.pointCount, 0);
  // Clearing zeroes every slot of the table, not only the count.
  for (const CalibPoint& point : table.points) EXPECT_EQ(point.liters | point.data, 0);

  const ToolRun text = RunTool({"table", "clear", "--yes"}, kRightPassword);
  EXPECT_EQ(text.exitCode, 0) << Joined(text.err);
  // The command's own line, then the write's account.
  ASSERT_GE(text.out.size(), 2u);
  // The clear's own line comes just before the final "Written:" account line.
  EXPECT_EQ(text.out[text.out.size() - 2], "Cleared the calibration table (0 points)");
  EXPECT_EQ(text.out.back().rfind("Written: ", 0), 0u) << text.out.back();
}

TEST_F(SettingsCommands, HistoryReadsTheSensorsEntriesAsTextOrJson) {
  StartSensor(5, 9600);
  // TZ=UTC makes the printed entry times the same on every machine.
  const std::vector<std::string> utc = {"TZ=UTC"};
  const ToolRun text = RunTool({"history"}, utc);
  ASSERT_TRUE(text.ended);
  EXPECT_EQ(text.exitCode, 0) << Joined(text.err);
  // Entries are listed newest first, numbered 3 down to 1.
  EXPECT_EQ(Joined(text.out),
            "*** History of changes in settings *** \n"
            "Min calib freqquency:12000 Hz\n"
            "Max calib freqquency:32000 Hz\n"
            "Date of FW compilation: Dec 01 2026  10:20:30\n"
            "00003     |          Mon Dec  1 10:02:00 2025     |         37      |      005000 \n"
            "00002     |          Mon Dec  1 10:01:00 2025     |         14      |      009600 \n"
            "00001     |          Mon Dec  1 10:00:00 2025     |         39      |      000000 \n");

  const ToolRun json = RunTool({"history", "--json"}, utc);
  EXPECT_EQ(json.exitCode, 0);
  // One line for the sensor, its entries in an array, as on many ports.
  ASSERT_EQ(json.out.size(), 1u);
  const auto head = ParseFlatObject(json.out[0]);
  ASSERT_TRUE(head.has_value()) << json.out[0];
  EXPECT_EQ(head->at("minCalibFreq").text, "12000");
  EXPECT_EQ(head->at("fwDate").text, "Dec 01 2026");
  EXPECT_EQ(head->at("entries").text, "3");
  // The array also starts with the newest entry, its time given as a number of seconds.
  EXPECT_TRUE(head->at("history").text.starts_with(R"([{"number":3,"time":1764583320,"code":37,"value":5000},)"))
      << head->at("history").text;
}

}  // namespace
}  // namespace naru
