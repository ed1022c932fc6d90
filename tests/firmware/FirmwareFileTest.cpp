// The firmware file reader: record parsing, address tracking, the three readings, decoding.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/LineCodec.h"
#include "tests/support/FirmwareTestSupport.h"

namespace naru {
namespace {

using test::HexLine;
using test::kTestPassPhrase;
using test::TempDir;
using test::TestCheckLine;
using test::WriteFirmwareFile;

struct ParseCase {
  const char* name;
  std::string line;
  UpgradeResult expected;
};

TEST(ParseRecord, RecordLinesAndDamagedLines) {
  // A record needs the colon, count, address, type, count data bytes and checksum as digit pairs,
  // with nothing after them. Seventeen data bytes are refused though well formed, so 16 is the
  // largest count. A type 04 record must carry two bytes, and a zero-length data record with
  // checksum 00 is accepted.
  const ParseCase cases[] = {
      {"16 data bytes", ":10280000000102030405060708090A0B0C0D0E0F50", UPGRADE_SUCCESS},
      {"4 data bytes", ":04282000DEADBEEF7C", UPGRADE_SUCCESS},
      {"end of file", ":00000001FF", UPGRADE_SUCCESS},
      {"extended address", ":020000040800F2", UPGRADE_SUCCESS},
      {"bad checksum", ":04282000DEADBEEF7D", UPGRADE_CHECKSUM_ERROR},
      // 'f' counts as 102 - 55 = 47, so "Ef" gives 0x0F instead of 0xEF and the checksum no longer fits.
      {"lower-case digit", ":04282000DEADBEEf7C", UPGRADE_CHECKSUM_ERROR},
      {"check line", TestCheckLine(), UPGRADE_NOT_A_RECORD},
      {"empty", "", UPGRADE_NOT_A_RECORD},
      {"colon only", ":", UPGRADE_NOT_A_RECORD},
      {"odd digit count", ":04282000DEADBEEFB", UPGRADE_NOT_A_RECORD},
      {"trailing characters", ":04282000DEADBEEF7C00", UPGRADE_NOT_A_RECORD},
      {"trailing blank", ":04282000DEADBEEF7C ", UPGRADE_NOT_A_RECORD},
      {"shorter than its count", ":04282000DEADB2", UPGRADE_NOT_A_RECORD},
      {"zero-length data record", ":0000000000", UPGRADE_SUCCESS},
      // Without the length rule this would parse as a zero-length record with checksum 0.
      {"count only", ":00", UPGRADE_NOT_A_RECORD},
      {"17 data bytes",
       ":1128000000010203040506070809"
       "0A0B0C0D0E0F1000",
       UPGRADE_NOT_A_RECORD},
      {"extended address with 1 byte", ":0100000408F3", UPGRADE_NOT_A_RECORD},
  };
  for (const auto& c : cases) {
    HexRecord record;
    EXPECT_EQ(CFirmwareFile::ParseRecord(c.line, record), c.expected) << c.name << ": " << c.line;
  }
}

TEST(ParseRecord, FillsFieldsAndTakesChecksumAfterLastDataByte) {
  HexRecord r;
  // The address is kept as two bytes: 0x2800 lands as addressHigh 0x28 and addressLow 0x00.
  ASSERT_EQ(CFirmwareFile::ParseRecord(":10280000000102030405060708090A0B0C0D0E0F50", r), UPGRADE_SUCCESS);
  EXPECT_EQ(r.byteCount, 16);
  EXPECT_EQ(r.addressHigh, 0x28);
  EXPECT_EQ(r.addressLow, 0x00);
  EXPECT_EQ(r.recordType, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.data[i], i);
  EXPECT_EQ(r.checksum, 0x50);

  ASSERT_EQ(CFirmwareFile::ParseRecord(":04282000DEADBEEF7C", r), UPGRADE_SUCCESS);
  EXPECT_EQ(r.byteCount, 4);
  EXPECT_EQ(r.addressLow, 0x20);
  EXPECT_EQ(r.data[3], 0xEF);
  EXPECT_EQ(r.checksum, 0x7C);
  EXPECT_EQ(r.data[4], 0x7C);  // the checksum pair lands after the data, as the layout has it
}

TEST(ApplyRecord, ExtendedAddressAndInfoBlock) {
  // ApplyRecord writes the info block into this store; it stays at its default until a record
  // starts at the block's address.
  FirmwareImageInfoStore info;
  CFirmwareFile file("", "", info);
  HexRecord r;

  // A data record before any type 04 record gets its address with an extended address of 0.
  ASSERT_EQ(CFirmwareFile::ParseRecord(HexLine(0, 0x2C00, {1, 2, 3, 4}), r), UPGRADE_SUCCESS);
  // ApplyRecord returns the record's full address: extended address 0 plus 0x2C00. That is not the
  // info block's address, so the store is untouched.
  EXPECT_EQ(file.ApplyRecord(r, true), 0x2C00u);
  EXPECT_EQ(info.Get(), FirmwareImageInfo{});

  ASSERT_EQ(CFirmwareFile::ParseRecord(":020000040800F2", r), UPGRADE_SUCCESS);
  // The type 04 data 0x0800 becomes the upper 16 bits: 0x0800 << 16 = 0x08000000.
  file.ApplyRecord(r, true);
  EXPECT_EQ(file.ExtendedAddress(), 0x08000000u);

  // Picked up only when asked for, and only at exactly the block's address.
  ASSERT_EQ(CFirmwareFile::ParseRecord(HexLine(0, 0x2C00, {2, 5, 7, 3, 9}), r), UPGRADE_SUCCESS);
  // Now 0x08000000 + 0x2C00 is FIRMWARE_INFO_ADDRESS, but false skips the block.
  EXPECT_EQ(file.ApplyRecord(r, false), FIRMWARE_INFO_ADDRESS);
  EXPECT_EQ(info.Get(), FirmwareImageInfo{});
  ASSERT_EQ(CFirmwareFile::ParseRecord(HexLine(0, 0x2BF8, std::vector<std::uint8_t>(16, 0x11)), r), UPGRADE_SUCCESS);
  EXPECT_EQ(file.ApplyRecord(r, true), 0x08002BF8u);  // covers 0x08002C00 without starting there
  EXPECT_EQ(info.Get(), FirmwareImageInfo{});
  ASSERT_EQ(CFirmwareFile::ParseRecord(HexLine(0, 0x2C00, {2, 5, 7, 3, 9}), r), UPGRADE_SUCCESS);
  // The first four data bytes fill the info in order; the fifth, 9, is ignored.
  EXPECT_EQ(file.ApplyRecord(r, true), FIRMWARE_INFO_ADDRESS);
  EXPECT_EQ(info.Get(), (FirmwareImageInfo{2, 5, 7, 3}));

  // BeginReading clears the extended address, so a new reading does not inherit the last type 04
  // record of the one before.
  file.BeginReading();
  EXPECT_EQ(file.ExtendedAddress(), 0u);
}

// Codes 0 to 3 have names; any other shows its number in brackets.
TEST(FirmwareSensorTypeNames, KnownAndUnknownCodes) {
  EXPECT_EQ(FirmwareSensorTypeName(0), "NONE");
  EXPECT_EQ(FirmwareSensorTypeName(1), "Analog");
  EXPECT_EQ(FirmwareSensorTypeName(2), "RS232");
  EXPECT_EQ(FirmwareSensorTypeName(3), "RS485");
  EXPECT_EQ(FirmwareSensorTypeName(4), "Unknown (4)");
}

TEST(DecodeLine, RoundTripAndRejectedLines) {
  const std::string plain = ":04282000DEADBEEF7C";
  // Encrypting and then decrypting under the same pass phrase gives back the plain line.
  const std::string line = EncryptFirmwareLine(plain, kTestPassPhrase);
  EXPECT_EQ(DecryptFirmwareLine(line, kTestPassPhrase), plain);
  // The hexadecimal decoder skips characters that are not digits, lower case included.
  std::string lower = line;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(DecryptFirmwareLine(lower, kTestPassPhrase), plain);

  std::string flipped = line;
  // The character at 40 becomes '1' if it was '0' and '0' otherwise, so it always changes.
  flipped[40] = flipped[40] == '0' ? '1' : '0';
  // Each damaged or foreign line, the plain record line included, decodes to std::nullopt rather
  // than to wrong text.
  const struct {
    const char* name;
    std::string line;
    std::string passPhrase;
  } rejected[] = {
      {"wrong pass phrase", line, kTestPassPhrase + "x"},
      {"flipped digit", flipped, kTestPassPhrase},
      {"cut short", line.substr(0, line.size() - 2), kTestPassPhrase},
      {"odd digit count", line.substr(0, line.size() - 1), kTestPassPhrase},
      {"salt only", line.substr(0, 16), kTestPassPhrase},
      {"empty", "", kTestPassPhrase},
      {"not hexadecimal", "this is no firmware line", kTestPassPhrase},
      {"plain Intel HEX", plain, kTestPassPhrase},
  };
  for (const auto& r : rejected) EXPECT_EQ(DecryptFirmwareLine(r.line, r.passPhrase), std::nullopt) << r.name;
}

// A small file: type 04, info block, data, a line that is never parsed, the check line.
std::vector<std::string> SmallImageLines() {
  return {
      test::ExtendedAddressLine(0x08000000),
      HexLine(0, 0x2800, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}),
      HexLine(0, 0x2C00, {1, 4, 2, 3, 0xAA, 0xBB}),
      HexLine(5, 0, {0x08, 0x00, 0x28, 0x00}),
      ":00000001FF",
      TestCheckLine(),
  };
}

// Writes a file, opens it and runs the readings as the update worker does, against one
// CFirmwareFile and one info store.
class FirmwareFileReading : public ::testing::Test {
 protected:
  // The first reading: Validate checks that each line decodes and reports the line count through
  // count.
  UpgradeResult ValidateFile(const std::vector<std::string>& lines, std::uint16_t& count) {
    WriteFirmwareFile(path_, lines);
    EXPECT_TRUE(file_.Open(path_));
    return file_.Validate(count);
  }
  /// The second reading as the worker runs it: lines 1 to count - 2.
  UpgradeResult SecondReading(std::uint16_t count, std::vector<std::uint32_t>* addresses = nullptr) {
    // BeginReading rewinds, and records then come back in file order with their full addresses.
    file_.BeginReading();
    // count is promoted to int, so for count 0 or 1 the loop does not run at all instead of
    // wrapping.
    for (int line = 1; line <= count - 2; ++line) {
      HexRecord record;
      std::uint32_t address = 0;
      const UpgradeResult r = file_.NextRecord(true, record, address);
      if (r != UPGRADE_SUCCESS) return r;
      // Only data records (type 0) have their addresses collected.
      if (addresses && record.recordType == 0) addresses->push_back(address);
    }
    return UPGRADE_SUCCESS;
  }

  // dir_ comes before path_ and info_ before file_, so each is built from a member that already
  // exists.
  TempDir dir_;
  std::string path_ = dir_.File("fw.hex");
  FirmwareImageInfoStore info_;
  CFirmwareFile file_{kTestPassPhrase, TestCheckLine(), info_};
};

TEST_F(FirmwareFileReading, ValidFileCountsLinesAndFindsInfoBlock) {
  std::uint16_t count = 0;
  ASSERT_EQ(ValidateFile(SmallImageLines(), count), UPGRADE_SUCCESS);
  EXPECT_EQ(count, 6);
  std::vector<std::uint32_t> addresses;
  // The two data records after the type 04 line: 0x08000000 + 0x2800 and 0x08000000 + 0x2C00.
  ASSERT_EQ(SecondReading(count, &addresses), UPGRADE_SUCCESS);
  EXPECT_EQ(addresses, (std::vector<std::uint32_t>{0x08002800, 0x08002C00}));
  EXPECT_EQ(info_.Get(), (FirmwareImageInfo{1, 4, 2, 3}));
  // Each line was decrypted once; the second reading took the plaintexts of the first.
  EXPECT_EQ(file_.Stats().decryptions, 6u);
  // 4 is count - 2, the lines the second reading asked for.
  EXPECT_EQ(file_.Stats().reused, 4u);
}

TEST_F(FirmwareFileReading, ValidationFailures) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    UpgradeResult expected;
  } cases[] = {
      {"check line in lower case",
       {":00000001FF",
        [] {
          std::string s = TestCheckLine();
          for (char& c : s) c = static_cast<char>(std::tolower(c));
          return s;
        }()},
       UPGRADE_INVALID_FIRMWARE},
      {"check line with a trailing blank", {":00000001FF", TestCheckLine() + " "}, UPGRADE_INVALID_FIRMWARE},
      {"another check line", {":00000001FF", test::ExtendedAddressLine(0).substr(1)}, UPGRADE_INVALID_FIRMWARE},
      {"empty plaintext line", {"", ":00000001FF"}, UPGRADE_INVALID_FIRMWARE},
      {"only record lines", {":00000001FF", ":00000001FF"}, UPGRADE_SUCCESS},
  };
  for (const auto& c : cases) {
    // count starts at 99 to show that Validate overwrites it: with the line count on success and 0
    // on failure.
    std::uint16_t count = 99;
    EXPECT_EQ(ValidateFile(c.lines, count), c.expected) << c.name;
    EXPECT_EQ(count, c.expected == UPGRADE_SUCCESS ? c.lines.size() : 0u) << c.name;
  }
}

TEST_F(FirmwareFileReading, DamagedOuterLinesFailValidation) {
  // Good outer lines around one bad one: another pass phrase, a changed character, a cut line,
  // non-hexadecimal text, and a line past kMaxLineLength.
  const std::string good = EncryptFirmwareLine(":00000001FF", kTestPassPhrase);
  const std::string other = EncryptFirmwareLine(":00000001FF", "another pass phrase");
  std::string flipped = good;
  // Character 50 becomes 'B' if it was 'A' and 'A' otherwise.
  flipped[50] = flipped[50] == 'A' ? 'B' : 'A';
  for (const std::string& bad :
       {other, flipped, good.substr(0, 60), std::string("zz"), std::string(CFirmwareFile::kMaxLineLength + 10, 'A')}) {
    // The bad line sits between two good ones, so it is found in the middle of the file, not only
    // at its edges.
    test::WriteAll(path_, good + "\n" + bad + "\n" + good + "\n");
    CFirmwareFile file(kTestPassPhrase, TestCheckLine(), info_);
    ASSERT_TRUE(file.Open(path_));
    std::uint16_t count = 0;
    EXPECT_EQ(file.Validate(count), UPGRADE_INVALID_FIRMWARE) << bad.substr(0, 80);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(FirmwareFileReading, LineTerminators) {
  const std::string a = EncryptFirmwareLine(HexLine(0, 0x10, {1}), kTestPassPhrase);
  const std::string b = EncryptFirmwareLine(":00000001FF", kTestPassPhrase);
  // LF, CR LF and a last line without a terminator.
  test::WriteAll(path_, a + "\n" + a + "\r\n" + b + "\r\n" + b);
  ASSERT_TRUE(file_.Open(path_));
  std::uint16_t count = 0;
  ASSERT_EQ(file_.Validate(count), UPGRADE_SUCCESS);
  // Four lines whatever the terminator; the last line needs none.
  EXPECT_EQ(count, 4);
}

TEST_F(FirmwareFileReading, CheckLineBeforeTheLastTwoFailsTheSecondReading) {
  auto lines = SmallImageLines();
  lines.insert(lines.begin() + 2, TestCheckLine());
  std::uint16_t count = 0;
  ASSERT_EQ(ValidateFile(lines, count), UPGRADE_SUCCESS);
  EXPECT_EQ(SecondReading(count), UPGRADE_NOT_A_RECORD);
  EXPECT_EQ(info_.Get(), FirmwareImageInfo{}) << "the reading stopped before the info block";
}

TEST_F(FirmwareFileReading, LastTwoLinesAreNeverParsed) {
  std::vector<std::string> lines = {HexLine(0, 0x2800, {1, 2}), ":04282000DEADBEEF00", ":zz"};
  std::uint16_t count = 0;
  ASSERT_EQ(ValidateFile(lines, count), UPGRADE_SUCCESS);
  EXPECT_EQ(SecondReading(count), UPGRADE_SUCCESS);
  // The same bad record one line earlier is parsed and refused.
  lines.push_back(":00000001FF");
  ASSERT_EQ(ValidateFile(lines, count), UPGRADE_SUCCESS);
  EXPECT_EQ(SecondReading(count), UPGRADE_CHECKSUM_ERROR);
}

TEST_F(FirmwareFileReading, SecondFileWithoutInfoBlockKeepsTheFirstOnesValues) {
  std::uint16_t count = 0;
  ASSERT_EQ(ValidateFile(SmallImageLines(), count), UPGRADE_SUCCESS);
  ASSERT_EQ(SecondReading(count), UPGRADE_SUCCESS);
  const FirmwareImageInfo first = info_.Get();
  ASSERT_NE(first, FirmwareImageInfo{});

  // A second reader shares info_. Its file has no record at the info block's address, so the store
  // keeps the first file's values.
  CFirmwareFile second(kTestPassPhrase, TestCheckLine(), info_);
  WriteFirmwareFile(path_, {HexLine(0, 0x2800, {9, 9, 9, 9}), ":00000001FF", TestCheckLine()});
  ASSERT_TRUE(second.Open(path_));
  ASSERT_EQ(second.Validate(count), UPGRADE_SUCCESS);
  second.BeginReading();
  HexRecord r;
  std::uint32_t address = 0;
  ASSERT_EQ(second.NextRecord(true, r, address), UPGRADE_SUCCESS);
  EXPECT_EQ(info_.Get(), first);
}

TEST_F(FirmwareFileReading, FileCutAfterValidationIsTooShort) {
  std::uint16_t count = 0;
  ASSERT_EQ(ValidateFile(SmallImageLines(), count), UPGRADE_SUCCESS);
  const std::string text = test::ReadAll(path_);
  // Keep the first two lines only.
  const auto second = text.find('\n', text.find('\n') + 1);
  test::WriteAll(path_, text.substr(0, second + 1));
  EXPECT_EQ(SecondReading(count), UPGRADE_FILE_TOO_SHORT);
}

TEST_F(FirmwareFileReading, LineChangedAfterValidationIsDecodedAfresh) {
  std::uint16_t count = 0;
  ASSERT_EQ(ValidateFile(SmallImageLines(), count), UPGRADE_SUCCESS);
  auto changed = SmallImageLines();
  changed[1] = HexLine(0, 0x2800, {0xEE});
  WriteFirmwareFile(path_, changed);
  file_.BeginReading();
  HexRecord r;
  std::uint32_t address = 0;
  // The first call takes the type 04 line, the second the changed data line.
  ASSERT_EQ(file_.NextRecord(false, r, address), UPGRADE_SUCCESS);
  ASSERT_EQ(file_.NextRecord(false, r, address), UPGRADE_SUCCESS);
  // One byte, not the eight validated: the changed line was decoded again rather than taken from
  // the first reading.
  EXPECT_EQ(r.byteCount, 1);
  EXPECT_EQ(r.data[0], 0xEE);
}

TEST_F(FirmwareFileReading, OpenFailsForMissingAndEmptyPath) {
  EXPECT_FALSE(file_.Open(""));
  EXPECT_FALSE(file_.Open(dir_.File("missing.hex")));
}

TEST_F(FirmwareFileReading, MoreThan65535LinesAreRefusedBeforeAnyDecoding) {
  std::string text;
  // 65536 lines, one more than a std::uint16_t can hold.
  for (int i = 0; i < 65536; ++i) text += "0\n";
  test::WriteAll(path_, text);
  ASSERT_TRUE(file_.Open(path_));
  std::uint16_t count = 7;
  // A 16-bit count would wrap to 0 here and the update would write nothing yet report success.
  EXPECT_EQ(file_.Validate(count), UPGRADE_INVALID_FIRMWARE);
  // count is set to 0 and no line is decrypted, because the line count is checked first.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(file_.Stats().decryptions, 0u);
}

// An empty file is valid with zero lines, and SecondReading would then read no line.
TEST_F(FirmwareFileReading, EmptyFilePassesWithNoLines) {
  test::WriteAll(path_, "");
  ASSERT_TRUE(file_.Open(path_));
  std::uint16_t count = 5;
  EXPECT_EQ(file_.Validate(count), UPGRADE_SUCCESS);
  EXPECT_EQ(count, 0);
}

#ifndef _WIN32
// POSIX file kinds (a FIFO, /dev/zero) and their error texts.
TEST_F(FirmwareFileReading, PathsThatAreNotFirmwareFilesAreRefusedAtTheOpen) {
  ASSERT_EQ(::mkfifo(dir_.File("pipe.hex").c_str(), 0600), 0);  // nobody writes to it: an open that waits hangs
  test::WriteAll(path_, "");
  std::filesystem::resize_file(path_, CFirmwareFile::kMaxFileSize + 1);  // sparse: no disk used
  WriteFirmwareFile(dir_.File("cut.hex"), SmallImageLines());
  const std::string whole = test::ReadAll(dir_.File("cut.hex"));
  test::WriteAll(dir_.File("cut.hex"), whole.substr(0, whole.find('\n') / 2));  // half of the first line
  struct Case {
    const char* name;
    std::string path;
    std::string refusal;  ///< empty: the file opens
  };
  // Open refuses each of the first five with a reason in Error(); only the cut file opens.
  const Case cases[] = {
      {"folder", dir_.path(), "Is a directory"},
      {"FIFO", dir_.File("pipe.hex"), "is a FIFO, not a regular file"},
      {"device", "/dev/zero", "is a device, not a regular file"},
      {"missing", dir_.File("missing.hex"), "No such file or directory"},
      {"too long", path_, "is larger than " + std::to_string(CFirmwareFile::kMaxFileSize) + " bytes"},
      {"too short", dir_.File("cut.hex"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_.Open(c.path), c.refusal.empty());
    // Error() tests false when there is nothing to report, so a file that opened compares against
    // the empty refusal.
    EXPECT_EQ(file_.Error() ? file_.Error().Reason() : "", c.refusal);
  }
  // The cut file opens, and its first reading refuses the damaged line.
  std::uint16_t count = 0;
  // Half a first line is enough to open, but the first reading refuses it.
  EXPECT_EQ(file_.Validate(count), UPGRADE_INVALID_FIRMWARE);
}
#endif

/// The bytes of a file, except that reading number `failingReading` (from 1) fails with EIO once
/// it has served `failAt` bytes: a medium pulled out half way through that reading.
class FailingSource final : public platform::ByteSource {
 public:
  // content is the whole file. failingReading counts from 1, and failAt is the byte offset where
  // that reading breaks.
  FailingSource(std::string content, int failingReading, std::size_t failAt)
      : content_(std::move(content)), failingReading_(failingReading), failAt_(failAt) {}
  // A read at offset 0 begins the next reading. In the failing reading, a read that starts at or
  // after failAt_ fails with EIO, and one that crosses it is cut short there. With failAt_ 50, a
  // 64-byte read at 0 returns 50 bytes and the next read, at 50, returns -1.
  ssize_t ReadAt(std::span<std::uint8_t> into, std::uint64_t offset) override {
    if (offset == 0) ++reading_;
    std::size_t end = std::min(content_.size(), static_cast<std::size_t>(offset) + into.size());
    if (reading_ == failingReading_) {
      if (offset >= failAt_) {
        errno = EIO;
        return -1;
      }
      end = std::min(end, failAt_);
    }
    // At or past the end of content, or of the cut, 0 marks the end of the data.
    if (offset >= end) return 0;
    std::copy(content_.begin() + static_cast<std::ptrdiff_t>(offset),
              content_.begin() + static_cast<std::ptrdiff_t>(end), into.begin());
    return static_cast<ssize_t>(end - offset);
  }

 private:
  std::string content_;
  int failingReading_;
  std::size_t failAt_;
  // 0 until the first read at offset 0 makes it 1.
  int reading_ = 0;
};

TEST_F(FirmwareFileReading, AReadErrorInAnyReadingEndsItWithItsOwnResult) {
  WriteFirmwareFile(path_, SmallImageLines());
  const std::string content = test::ReadAll(path_);
  // The chosen reading breaks at halfWay, and the expected reason names that byte count.
  const std::size_t halfWay = content.size() / 2;
  const std::string reason = "Input/output error after " + std::to_string(halfWay) + " bytes";
  // failing picks the reading that breaks: 1 is Validate, 2 the worker's second reading, 3 a
  // reading begun after those two.
  for (const int failing : {1, 2, 3}) {
    SCOPED_TRACE(failing);
    // A new source each pass starts its reading counter at 0.
    ASSERT_TRUE(file_.Open(std::make_unique<FailingSource>(content, failing, halfWay)));
    std::uint16_t count = 0;
    UpgradeResult result = file_.Validate(count);
    int reading = 1;
    if (result == UPGRADE_SUCCESS) {
      reading = 2;
      result = SecondReading(count);
    }
    if (result == UPGRADE_SUCCESS) {
      reading = 3;
      file_.BeginReading();
      // The failed reading hands out no line at all, not even those before the error.
      HexRecord record;
      std::uint32_t address = 0;
      result = file_.NextRecord(false, record, address);
    }
    // The run stops in exactly the reading that broke; the readings before it succeed.
    EXPECT_EQ(reading, failing);
    EXPECT_EQ(result, UPGRADE_READ_FAILED);
    // ReadFailed and Error keep the cause after the result has been returned.
    EXPECT_TRUE(file_.ReadFailed());
    EXPECT_EQ(file_.Error().Reason(), reason);
  }
}

}  // namespace
}  // namespace naru
