// The sensor's memory as text.
#include <cstring>

#include "SimFixture.h"
#include "sim/SimCommands.h"
#include "tests/support/Files.h"

namespace naru::sim {
namespace {

using namespace naru::test;

// Compares the raw bytes of the whole record block, so every field, and any padding between
// fields, must match.
bool SameRecords(const RecordData& a, const RecordData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SimState, DumpAndLoadRoundTrip) {
  SimSensor source(SimOptions{});
  // Several separate areas of the records are moved away from their defaults, so the round trip
  // below has to carry each of them through the text.
  source.EditRecords([](RecordData& r) {
    r.params.device.serialId = 0xDEADBEEF;
    r.params.calib.points[7].liters = 777;
    r.working.level = 1234;
    r.history[50].code = 9;
    SetFieldText(r.hwVersion, "HW-9.9-LONG!");
    r.block66[3] = 0xFE;
  });
  // Each record is written as its name followed by its bytes as two-digit hexadecimal pairs:
  // setting block66[3] to 0xFE shows as the fourth pair, fe, of the block66 line.
  const std::string text = source.DumpState();
  EXPECT_NE(text.find("params "), std::string::npos);
  EXPECT_NE(text.find("\nsensorType 02\n"), std::string::npos);
  EXPECT_NE(text.find("\nblock66 660000fe\n"), std::string::npos);

  SimSensor target(SimOptions{});
  std::string error;
  ASSERT_TRUE(target.LoadState(text, &error)) << error;
  EXPECT_TRUE(SameRecords(target.Records(), source.Records()));
  // Dumping the loaded sensor must give identical text, so the load leaves nothing that the dump
  // would write differently.
  EXPECT_EQ(target.DumpState(), text);
}

TEST(SimState, MalformedTextIsRejectedAndChangesNothing) {
  SimSensor sensor(SimOptions{});
  const std::string valid = sensor.DumpState();
  const std::string block6 = "block6 0102030405\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"unknown record", block6 + "colour 00\n"},
      {"short record", "sensorType 0\n"},
      {"long record", "block6 010203040506\n"},
      {"bad digit", "block6 01020304zz\n"},
      {"repeated", block6 + block6},
      {"no bytes", "block6\n"},
  };
  // The "unknown record" and "repeated" cases begin with a valid block6 line, so an unchanged dump
  // shows that the whole text is checked before any record is applied.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(sensor.LoadState(c.text, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sensor.DumpState(), valid);
  }
  // Comments, blank lines, Windows line ends and missing records are fine.
  std::string error;
  // Hex digits of either case are accepted, as 0A0b0C0d0E shows.
  ASSERT_TRUE(sensor.LoadState("# a comment\r\n\r\nblock6 0A0b0C0d0E\r\n", &error)) << error;
  const RecordData r = sensor.Records();
  // The unary plus turns the byte into an int, so a failure prints a number rather than a
  // character.
  EXPECT_EQ(+r.block6[0], 0x0A);
  EXPECT_EQ(+r.block6[4], 0x0E);
  // serialId is not in the loaded text, so it keeps the value this fresh sensor started with.
  EXPECT_EQ(+r.params.device.serialId, 0x1A2B3C4DU);
}

TEST(SimState, DumpCommandWritesAPrivateFileThatLoadsBack) {
  TempDir dir;
  SimSensor sensor(SimOptions{});
  sensor.EditRecords([](RecordData& r) { r.sensorType = 3; });
  const std::string path = dir.path() + "/state.txt";
  ASSERT_TRUE(RunCommand(sensor, "dump " + path).ok);
  // Only the owner's read and write bits may be set on the dumped file.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  SimSensor other(SimOptions{});
  ASSERT_TRUE(RunCommand(other, "load " + path).ok);
  EXPECT_EQ(+other.Records().sensorType, 3);
  EXPECT_FALSE(RunCommand(other, "load " + dir.path() + "/missing").ok);
}

TEST(SimState, FlashCommandWritesTheBytesAsProgrammed) {
  TempDir dir;
  SimSensor sensor(SimOptions{});
  sensor.Bootloader().FillFlash(0x08002800, {7, 8, 9});
  const std::string path = dir.File("flash.bin");
  // Past what was programmed the flash reads erased (0xFF); the last byte of the flash is in range.
  ASSERT_TRUE(RunCommand(sensor, "flash 08002800 4 " + path).ok);
  EXPECT_EQ(test::ReadBinaryFile(path), (std::vector<std::uint8_t>{7, 8, 9, 0xFF}));
  // The span of 1 at 0x0801FFFF succeeds, while 2 from there fails below, so this is the last byte
  // of the flash.
  EXPECT_TRUE(RunCommand(sensor, "flash 0801FFFF 1 " + path).ok);
  struct Case {
    const char* line;
    const char* why;
  };
  for (const Case& c :
       {Case{"flash 08002800 4", "no file"}, Case{"flash 0800280G 4 FILE", "not hexadecimal"},
        Case{"flash 07FFFFFF 2 FILE", "starts below the flash"}, Case{"flash 0801FFFF 2 FILE", "ends past the flash"},
        Case{"flash 08002800 0 FILE", "no bytes"}}) {
    std::string line = c.line;
    // The FILE placeholder becomes a path in the temporary folder, so a file left there would mean
    // the command created it before rejecting the line.
    if (const auto at = line.find("FILE"); at != std::string::npos) line.replace(at, 4, dir.File("bad.bin"));
    EXPECT_FALSE(RunCommand(sensor, line).ok) << c.why;
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.bin"))) << c.why;
  }
}

}  // namespace
}  // namespace naru::sim
