// The calibration table file against real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pages/core/CalibrationFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"

namespace naru::pages {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes until end of file; a file that cannot be opened gives an empty
// vector, which the tests never mistake for a table because they always check the load result
// first.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so the file ends up holding exactly `bytes`, even when an older, longer file
// stood at the path.
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the object's raw bytes, padding included, so comparisons see every byte of the record and
// not just its named fields.
Bytes BytesOf(const CalibTable& table) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&table);
  return Bytes(p, p + sizeof table);
}

/// Every byte different, the untouched bytes and the slots beyond the count included.
CalibTable Patterned(std::uint8_t seed) {
  CalibTable table{};
  auto* p = reinterpret_cast<std::uint8_t*>(&table);
  // Seven is odd and the record is shorter than 256 bytes, so `seed + 7 * i` differs at every
  // offset; a byte moved, dropped or left stale by a load or save shows up.
  for (std::size_t i = 0; i < sizeof table; ++i) p[i] = static_cast<std::uint8_t>(seed + 7 * i);
  // Overwritten afterwards so the count byte holds a small count, while the bytes around it stay
  // patterned.
  table.pointCount = 4;
  return table;
}

class CalibrationFileTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, so files never leak between tests.
  std::string Path(const char* name) const { return dir_.path() + "/" + name; }
  test::TempDir dir_;
};

// The extension check ignores case and looks only at the final extension: ".kctf.bak" and ".kcfg"
// get ".kctf" added, and a bare "kctf" with no dot counts as missing.
TEST(CalibTableSavePath, AppendsTheExtensionOnlyWhenMissing) {
  EXPECT_EQ(CalibTableSavePath("/t/a"), "/t/a.kctf");
  EXPECT_EQ(CalibTableSavePath("/t/a.kctf"), "/t/a.kctf");
  EXPECT_EQ(CalibTableSavePath("/t/A.KCTF"), "/t/A.KCTF");
  EXPECT_EQ(CalibTableSavePath("/t/a.kctf.bak"), "/t/a.kctf.bak.kctf");
  EXPECT_EQ(CalibTableSavePath("/t/a.kcfg"), "/t/a.kcfg.kctf");
  EXPECT_EQ(CalibTableSavePath("kctf"), "kctf.kctf");
}

TEST_F(CalibrationFileTest, TwoPointExampleByteForByte) {
  CalibTable table{};
  table.pointCount = 2;
  table.points[0] = {0, 120};
  table.points[1] = {60, 3900};
  ASSERT_EQ(SaveCalibTableFile(Path("two.kctf"), table), CalibFileResult::Done);
  Bytes expected = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0x3C, 0x00, 0x3C, 0x0F};
  // The file is always 124 bytes: the zero-initialised table writes its unused slots and other
  // fields as zeros.
  expected.resize(124, 0);
  EXPECT_EQ(ReadAll(Path("two.kctf")), expected);
}

TEST_F(CalibrationFileTest, EmptyTableIsStill124Bytes) {
  ASSERT_EQ(SaveCalibTableFile(Path("empty.kctf"), CalibTable{}), CalibFileResult::Done);
  const Bytes bytes = ReadAll(Path("empty.kctf"));
  ASSERT_EQ(bytes.size(), 124u);
  // Offset 1 holds the point count, as the expected bytes above and the short-file test both show.
  EXPECT_EQ(bytes[1], 0);
}

TEST_F(CalibrationFileTest, SaveThenLoadGivesEveryByteBack) {
  const CalibTable saved = Patterned(3);
  ASSERT_EQ(SaveCalibTableFile(Path("t.kctf"), saved), CalibFileResult::Done);
  // Starts from a different pattern, so any byte the load failed to overwrite would differ from
  // `saved`.
  CalibTable loaded = Patterned(100);
  std::size_t count = 0;
  ASSERT_EQ(LoadCalibTableFile(Path("t.kctf"), loaded, &count), CalibFileResult::Done);
  // The optional count reports how many bytes were read.
  EXPECT_EQ(count, 124u);
  EXPECT_EQ(BytesOf(loaded), BytesOf(saved));
}

TEST_F(CalibrationFileTest, ShortFileReplacesOnlyItsLeadingBytes) {
  const Bytes ten = {0xA0, 5, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
  WriteAll(Path("ten"), ten);
  const CalibTable before = Patterned(50);
  CalibTable table = before;
  std::size_t count = 0;
  ASSERT_EQ(LoadCalibTableFile(Path("ten"), table, &count), CalibFileResult::Done);
  EXPECT_EQ(count, 10u);
  const Bytes after = BytesOf(table), old = BytesOf(before);
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 10), ten);
  EXPECT_EQ(Bytes(after.begin() + 10, after.end()), Bytes(old.begin() + 10, old.end()));
  EXPECT_EQ(table.pointCount, 5);
  // Point 1's liters sit at offsets 8 and 9, low byte first, so 0xA8 and 0xA9 give 0xA9A8, while
  // its data comes from beyond byte 10 and keeps the old value.
  EXPECT_EQ(table.points[1].liters, 0xA9A8);  // the first half of point 1
  EXPECT_EQ(table.points[1].data, before.points[1].data);

  WriteAll(Path("none"), {});
  // An empty file still loads as Done, reads zero bytes and leaves the table exactly as it was.
  ASSERT_EQ(LoadCalibTableFile(Path("none"), table), CalibFileResult::Done);
  EXPECT_EQ(BytesOf(table), after);
}

TEST_F(CalibrationFileTest, LongFileGivesItsFirst124Bytes) {
  Bytes bytes(200);
  // Counting down from 255 makes each of the 200 bytes distinct, so any shift in where the read
  // starts would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
  WriteAll(Path("long"), bytes);
  CalibTable table{};
  ASSERT_EQ(LoadCalibTableFile(Path("long"), table), CalibFileResult::Done);
  EXPECT_EQ(BytesOf(table), Bytes(bytes.begin(), bytes.begin() + 124));
}

TEST_F(CalibrationFileTest, SaveOverALongerFileKeepsItsTail) {
  Bytes old(200, 0xEE);
  WriteAll(Path("old.kctf"), old);
  const CalibTable table = Patterned(9);
  // Saving does not truncate: it overwrites the first 124 bytes, and the remaining 76 bytes of
  // 0xEE stay.
  ASSERT_EQ(SaveCalibTableFile(Path("old.kctf"), table), CalibFileResult::Done);
  const Bytes bytes = ReadAll(Path("old.kctf"));
  ASSERT_EQ(bytes.size(), 200u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 124), BytesOf(table));
  EXPECT_EQ(Bytes(bytes.begin() + 124, bytes.end()), Bytes(76, 0xEE));
}

#ifndef _WIN32
// POSIX file modes and the umask.
TEST_F(CalibrationFileTest, ASavedTableIsTheUsersAloneNewOrNot) {
  // With umask 022 a default create would give 0644, so 0600 on the new file shows the mode is set
  // on purpose; the existing 0644 file must also end up at 0600.
  const mode_t old = ::umask(022);
  ASSERT_EQ(SaveCalibTableFile(Path("new.kctf"), Patterned(1)), CalibFileResult::Done);
  WriteAll(Path("shared.kctf"), Bytes(10, 0));
  ASSERT_EQ(::chmod(Path("shared.kctf").c_str(), 0644), 0);
  ASSERT_EQ(SaveCalibTableFile(Path("shared.kctf"), Patterned(2)), CalibFileResult::Done);
  ::umask(old);
  for (const char* name : {"new.kctf", "shared.kctf"})
    EXPECT_EQ(std::filesystem::status(Path(name)).permissions(), std::filesystem::perms(0600)) << name;
}
#endif

#ifndef _WIN32
// POSIX file kinds (a FIFO, /dev/zero) and their error texts.
TEST_F(CalibrationFileTest, FilesThatCannotBeUsedChangeNothing) {
  // Collects the trace lines written while this test runs, so the error texts can be checked
  // below.
  test::TraceCapture trace;
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);  // nobody opens its other end: an open that waits hangs
  const CalibTable before = Patterned(1);
  // /proc/self/mem opens as a regular file, but every read at its offset 0 fails.
  const std::string loads[] = {Path("missing"), Path("folder"), Path("pipe"), "/dev/zero", "/proc/self/mem"};
  // The paths are a missing file, a folder, a FIFO nobody writes to, an endless device and a file
  // whose reads fail.
  for (const std::string& path : loads) {
    CalibTable table = before;
    EXPECT_EQ(LoadCalibTableFile(path, table), CalibFileResult::CannotOpen) << path;
    // A failed load must leave the table byte for byte as it was.
    EXPECT_EQ(BytesOf(table), BytesOf(before)) << path;
  }
  // These are a path under a missing folder, a directory, a FIFO and a device, none of them a
  // regular file to write.
  const std::string saves[] = {Path("no/such/folder.kctf"), Path("folder"), Path("pipe"), "/dev/null"};
  for (const std::string& path : saves)
    EXPECT_EQ(SaveCalibTableFile(path, before), CalibFileResult::CannotOpen) << path;
  // Each of the 5 failed loads and 4 failed saves traces this line once: 5 + 4 = 9.
  EXPECT_EQ(trace.Count("Error: create file \r\n"), 9);
  EXPECT_TRUE(trace.Has(Path("pipe") + ": is a FIFO, not a regular file \r\n"));
  EXPECT_TRUE(trace.Has("/proc/self/mem: Input/output error after 0 bytes \r\n"));
  // The failed save must not have replaced the FIFO with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(Path("pipe")));
}
#endif

}  // namespace
}  // namespace naru::pages
