// The pure parts of the link: checksum, frame codec, text fields, history checksums, FmtTable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/Crc8.h"
#include "link/FmtTable.h"
#include "link/Frame.h"
#include "link/Records.h"

namespace naru {
namespace {

// Turns a string's characters into bytes so that the checksum can be taken over ASCII text such as
// "123456789".
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Crc8, MatchesTheCatalogueCheckValue) {
  // CRC-8/MAXIM-DOW in the CRC catalogue: check = 0xA1 over "123456789".
  const auto data = Bytes("123456789");
  EXPECT_EQ(Crc8(data.data(), data.size()), 0xA1);
  // Single bytes give the table entries: 0x00 0x5E 0xBC 0xE2 0x61 0x3F 0xDD 0x83.
  const std::uint8_t expected[] = {0x00, 0x5E, 0xBC, 0xE2, 0x61, 0x3F, 0xDD, 0x83};
  // Each single byte from 0 to 7 is checked against its own expected value, and the failure
  // message names the byte.
  for (std::uint8_t i = 0; i < 8; ++i) EXPECT_EQ(Crc8(&i, 1), expected[i]) << int(i);
  const std::uint8_t zeros[11] = {};
  // CRC-8/MAXIM starts from zero and applies no final XOR, so any run of zero bytes checksums to
  // zero; eleven bytes is the checked length of a history entry.
  EXPECT_EQ(Crc8(zeros, sizeof zeros), 0);
}

TEST(Frame, ReadRequestIsStartAddressFmtAndChecksum) {
  std::uint8_t frame[8] = {};
  // A request with no payload is three header bytes plus one checksum byte, which gives 4.
  ASSERT_EQ(BuildRequest(frame, BROADCAST_ADDRESS, FMT_GET_WORKING_PARAMETERS, nullptr, 0), 4U);
  EXPECT_EQ(frame[0], 0x31);
  EXPECT_EQ(frame[1], 0xFF);
  EXPECT_EQ(frame[2], 0x23);
  // The checksum is taken over all the bytes before it, the start byte included.
  EXPECT_EQ(frame[3], Crc8(frame, 3));
}

TEST(Frame, WriteRequestCarriesItsPayload) {
  const std::uint8_t password[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  std::uint8_t frame[16] = {};
  // The header is 3 bytes, the password payload 8 and the checksum 1, giving 12.
  ASSERT_EQ(BuildRequest(frame, BROADCAST_ADDRESS, FMT_AUTHORIZE, password, 8), 12U);
  EXPECT_EQ(0, std::memcmp(frame + 3, password, 8));
  // The checksum at index 11 covers the payload as well as the header.
  EXPECT_EQ(frame[11], Crc8(frame, 11));
}

TEST(Frame, ResponseChecks) {
  // Builds a five-byte answer with one payload byte, whose last byte is the checksum over the
  // first four.
  auto response = [](std::uint8_t first, std::uint8_t second, std::uint8_t fmt, std::uint8_t payload) {
    std::vector<std::uint8_t> f = {first, second, fmt, payload, 0};
    f[4] = Crc8(f.data(), 4);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    FrameCheck expected;
  };
  auto badCrc = response(0x31, 0xFF, 32, 2);
  // Flipping one bit of the checksum byte leaves everything else as it is, so only the checksum
  // check can fail.
  badCrc[4] ^= 0x01;
  const Case cases[] = {
      {"valid", response(0x31, 0xFF, 32, 2), FrameCheck::Ok},
      {"first two bytes are not examined", response(0x00, 0x17, 32, 2), FrameCheck::Ok},
      {"checksum", badCrc, FrameCheck::BadChecksum},
      {"other fmt with a right checksum", response(0x31, 0xFF, 33, 2), FrameCheck::WrongFmt},
  };
  // The arguments 1 and 32 match the one payload byte and the fmt of the valid frame; the first
  // two bytes vary between cases without changing the result.
  for (const Case& c : cases) EXPECT_EQ(CheckResponse(c.frame.data(), 1, 32), c.expected) << c.name;
}

// Status 1 is the only refusal: 0, 2 and 0xFF all count as accepted.
TEST(Frame, WriteStatusOnlyOneRefuses) {
  EXPECT_TRUE(WriteAccepted(0));
  EXPECT_FALSE(WriteAccepted(1));
  EXPECT_TRUE(WriteAccepted(2));
  EXPECT_TRUE(WriteAccepted(0xFF));
}

TEST(Records, TextFieldsStopAtZeroOrFieldEnd) {
  ParameterBlock block{};
  // Thirty characters fill the prefix field exactly and leave no room for a terminator.
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  SetFieldText(block.prefix, thirty);
  EXPECT_EQ(block.postfix[0], 0) << "a full field has no terminator and must not spill into the next";
  EXPECT_EQ(FieldText(block.prefix), thirty);
  // Thirty-three characters are cut back to the thirty that fit.
  SetFieldText(block.prefix, thirty + "XYZ");
  EXPECT_EQ(FieldText(block.prefix), thirty) << "longer text is cut at the field";
  SetFieldText(block.password, "pw");
  EXPECT_EQ(FieldText(block.password), "pw");
  // Shorter text gets a zero right after it, here at index 2.
  EXPECT_EQ(block.password[2], 0);
}

TEST(Records, HistoryEntryCountsOnlyWithItsChecksum) {
  HistoryEntry zero{};
  // The checksum over eleven zero bytes is zero, so an all-zero entry passes its own check.
  EXPECT_TRUE(HistoryEntryValid(zero)) << "twelve zero bytes form a valid, empty entry";
  HistoryEntry entry{1700000000, 42, 7, 3, 0};
  // The checksum covers the first 11 of the entry's 12 bytes; the crc field is the last byte.
  entry.crc = Crc8(reinterpret_cast<const std::uint8_t*>(&entry), 11);
  EXPECT_TRUE(HistoryEntryValid(entry));
  // Flipping one bit of the value spoils the checksum.
  entry.value ^= 1;
  EXPECT_FALSE(HistoryEntryValid(entry));
}

TEST(Records, CopyRejectsRangesOutsideTheImage) {
  SensorRecords records;
  std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A copy that ends exactly at the last byte of RecordData fits.
  EXPECT_TRUE(records.CopyIn(sizeof(RecordData) - 8, bytes, 8));
  // Ending one byte past the image is rejected.
  EXPECT_FALSE(records.CopyIn(sizeof(RecordData) - 7, bytes, 8));
  // The offset SIZE_MAX plus a length of 1 wraps around to 0, so the range check must not trust
  // that sum.
  EXPECT_FALSE(records.CopyIn(SIZE_MAX, bytes, 1));
  // An offset past the end is rejected even when nothing is copied.
  EXPECT_FALSE(records.CopyOut(sizeof(RecordData) + 1, bytes, 0));
}

TEST(Codes, ErrorTexts) {
  EXPECT_EQ(SensorErrorText(130), "ERROR: OSC is out of range,possible short circuit in measuring probe tubes");
  // Codes with no text give an empty string rather than failing.
  EXPECT_EQ(SensorErrorText(5), "");
  EXPECT_EQ(SensorTypeName(3), "RS485");
  // Type 7 has no name; discovery still accepts a sensor that reports it.
  EXPECT_EQ(SensorTypeName(7), "");
}

TEST(FmtTable, RowsPointAtTheirFields) {
  struct Case {
    std::uint8_t fmt;
    std::uint8_t dir;
    std::size_t offset;  // into RecordData
    std::uint16_t length;
  };
  // The serial id is the first 4 bytes of the 24-byte device config at offset 16. Prefix and
  // postfix are two 30-byte fields, 60 bytes in all. The history is 1200 bytes, which is 100
  // entries of 12 bytes.
  const Case cases[] = {
      {FMT_GET_SERIAL_ID, DIR_READ, 16, 4},         {FMT_GET_DEVICE_CONFIG, DIR_READ, 16, 24},
      {FMT_SET_ADDRESS, DIR_WRITE, 31, 1},          {FMT_SET_DEVICE_EXTRA, DIR_WRITE, 28, 3},
      {FMT_GET_FILTER_TIME, DIR_READ, 166, 1},      {FMT_SET_CALIB_TABLE, DIR_WRITE, 40, 124},
      {FMT_SET_PREFIX_POSTFIX, DIR_WRITE, 170, 60}, {FMT_AUTHORIZE, DIR_WRITE, 0, 8},
      {FMT_SET_NEW_PASSWORD, DIR_WRITE, 8, 8},      {FMT_SET_BAUD_RATE, DIR_WRITE, 36, 4},
      {FMT_GET_SENSOR_TYPE, DIR_READ, 272, 1},      {FMT_GET_WORKING_PARAMETERS, DIR_READ, 273, 44},
      {FMT_GET_HISTORY, DIR_READ, 317, 1200},       {FMT_GET_FW_VERSION, DIR_READ, 268, 3},
  };
  for (const Case& c : cases) {
    const FmtEntry* row = FindFmt(c.fmt, c.dir);
    // The assertion stops the test before a null row would be dereferenced.
    ASSERT_NE(row, nullptr) << int(c.fmt);
    EXPECT_EQ(row->offset, c.offset) << int(c.fmt);
    EXPECT_EQ(row->length, c.length) << int(c.fmt);
  }
  // Codes 7 and 16 have no row in either direction.
  EXPECT_EQ(FindFmt(7, DIR_READ), nullptr);
  EXPECT_EQ(FindFmt(16, DIR_WRITE), nullptr);
  EXPECT_EQ(FindFmt(FMT_AUTHORIZE, DIR_READ), nullptr) << "a write code is not found as a read";
  EXPECT_EQ(FindFmt(kNoFmt, DIR_READ), nullptr) << "0xFF marks a missing code, it is no code itself";
  EXPECT_EQ(FindFmt(kNoFmt, DIR_WRITE), nullptr);
}

TEST(FmtTable, RequestPayloadLengths) {
  // Reads send no payload.
  EXPECT_EQ(RequestPayloadLength(FMT_GET_HISTORY), 0);
  // The calibration write carries exactly its 124-byte row.
  EXPECT_EQ(RequestPayloadLength(FMT_SET_CALIB_TABLE), 124);
  EXPECT_EQ(RequestPayloadLength(FMT_SET_CLOCK), 4);
  // Commands without a payload give 0, while unknown codes give no value at all.
  EXPECT_EQ(RequestPayloadLength(FMT_SET_FULL), 0);
  EXPECT_EQ(RequestPayloadLength(FMT_ENTER_BOOTLOADER), 0);
  EXPECT_FALSE(RequestPayloadLength(16).has_value());
  EXPECT_FALSE(RequestPayloadLength(kNoFmt).has_value());
}

}  // namespace
}  // namespace naru
