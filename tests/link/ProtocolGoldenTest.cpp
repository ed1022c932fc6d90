// The program's fmt table, operation table and request frames held against the hand-written
// copies in ProtocolGolden.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/Frame.h"
#include "link/Operations.h"
#include "tests/support/ProtocolGolden.h"

namespace naru {
namespace {

// Compares each FmtTable row with the golden row at the same index, so both tables must list the
// same formats in the same order.
TEST(ProtocolGolden, EveryFmtTableRowIsTheDescribedOne) {
  // Checked with ASSERT so the loop below never indexes the golden array past its end.
  ASSERT_EQ(std::size(FmtTable), std::size(test::golden::kFmtRows));
  for (std::size_t i = 0; i < std::size(FmtTable); ++i) {
    const FmtEntry& have = FmtTable[i];
    const test::golden::FmtRow& want = test::golden::kFmtRows[i];
    // Rows are counted from 1 in the failure trace, so row 1 is index 0.
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(have.readFmt, want.readFmt);
    EXPECT_EQ(have.writeFmt, want.writeFmt);
    EXPECT_EQ(have.length, want.length);
    // Rows placed at the end are checked only for their codes and length; the continue also skips
    // the payload checks below.
    if (want.place == test::golden::Place::End) continue;
    // The expected offset is the base of the golden place plus the field's offset within it; for
    // example, a field at offset 4 in a place whose base is 16 must have offset 20.
    EXPECT_EQ(have.offset, test::golden::PlaceOffset(want.place) + want.offset);
    if (want.place == test::golden::Place::Block) {
      // A field in the shared block must end inside it, so its offset plus its length may not pass
      // kBlockSize.
      EXPECT_LE(want.offset + want.length, test::golden::kBlockSize);
    } else {
      EXPECT_EQ(test::golden::PlaceSize(want.place), want.length) << "a record of its own is moved whole";
    }
    // What the sensor expects after the fmt code of a request: nothing for a read, the field for a write.
    if (want.readFmt != test::golden::kNone) {
      EXPECT_EQ(RequestPayloadLength(want.readFmt), 0);
    }
    if (want.writeFmt != test::golden::kNone) {
      EXPECT_EQ(RequestPayloadLength(want.writeFmt), want.length);
    }
  }
  // Ties the block's place size to kBlockSize, so the bound used for block fields is the block's
  // real size.
  EXPECT_EQ(test::golden::PlaceSize(test::golden::Place::Block), test::golden::kBlockSize);
}

// These codes have no table row in either direction, so their request payload lengths come from
// RequestPayloadLength alone.
TEST(ProtocolGolden, WriteCodesOutsideTheTableCarryTheirOwnPayloads) {
  const std::uint8_t programNames[] = {FMT_SET_EMPTY, FMT_SET_FULL, FMT_SET_CLOCK, FMT_FACTORY_RESET,
                                       FMT_ENTER_BOOTLOADER};
  // The program's codes and the golden commands are parallel arrays matched index by index, so
  // their sizes must agree.
  ASSERT_EQ(std::size(programNames), std::size(test::golden::kCommandsOutsideTable));
  for (std::size_t i = 0; i < std::size(programNames); ++i) {
    const test::golden::Command& want = test::golden::kCommandsOutsideTable[i];
    SCOPED_TRACE("fmt " + std::to_string(want.fmt));
    EXPECT_EQ(programNames[i], want.fmt);
    EXPECT_EQ(FindFmt(want.fmt, DIR_READ), nullptr);
    EXPECT_EQ(FindFmt(want.fmt, DIR_WRITE), nullptr);
    EXPECT_EQ(RequestPayloadLength(want.fmt), want.payloadLength);
  }
}

// The golden operations are walked by position, while the program's table is looked up by each
// operation's code.
TEST(ProtocolGolden, EveryOperationRunsTheDescribedSteps) {
  const std::uint8_t programCodes[] = {OP_INIT_DATA,
                                       OP_LOAD_PROFILE,
                                       OP_SAVE_PROFILE,
                                       OP_SAVE_PASSWORD,
                                       OP_SET_EMPTY,
                                       OP_SET_FULL,
                                       OP_LOAD_WORKING_PARAMETERS,
                                       OP_SAVE_PROFILE_KEEP_BAUD,
                                       OP_FACTORY_RESET};
  // The golden list must cover every operation the program counts, no more and no fewer.
  ASSERT_EQ(std::size(test::golden::kOperations), std::size_t{kOperationCount});
  ASSERT_EQ(std::size(programCodes), std::size(test::golden::kOperations));
  for (std::size_t i = 0; i < std::size(test::golden::kOperations); ++i) {
    const test::golden::Operation& want = test::golden::kOperations[i];
    SCOPED_TRACE("operation " + std::to_string(want.code));
    EXPECT_EQ(programCodes[i], want.code);
    // Looked up by the code itself, not by the loop index i.
    const OperationDesc& have = OperationTable[want.code];
    EXPECT_EQ(have.name, want.name);
    EXPECT_EQ(have.direction, want.direction);
    // Stops before a vector is built from more steps than fmts can hold.
    ASSERT_LE(have.count, std::size(have.fmts));
    // The first count entries of fmts must be exactly the golden steps, in order.
    EXPECT_EQ(std::vector<int>(have.fmts, have.fmts + have.count), test::golden::Steps(want.code));
    EXPECT_TRUE(std::all_of(have.fmts + have.count, std::end(have.fmts), [](std::uint8_t fmt) { return fmt == 0; }))
        << "the places after the last step hold 0";
  }
}

// Frames from BuildRequest and from the tests' own builder must both equal fixed byte vectors.
TEST(ProtocolGolden, RequestFramesMatchVectorsComputedElsewhere) {
  // Each checksum was computed over the bytes before it by a bitwise CRC-8/MAXIM in Python 3:
  //   def crc8(data):
  //       c = 0
  //       for b in data:
  //           c ^= b
  //           for _ in range(8): c = (c >> 1) ^ 0x8C if c & 1 else c >> 1
  //       return c
  //   hex(crc8(bytes([0x31, 0xFF, 0x23])))  # '0x35'; crc8(b"123456789") gives the catalogue's 0xa1
  struct Case {
    const char* name;
    std::uint8_t fmt;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> frame;
  };
  const Case cases[] = {
      {"read the live readings", 0x23, {}, {0x31, 0xFF, 0x23, 0x35}},
      {"set full, no payload", 0x09, {}, {0x31, 0xFF, 0x09, 0x68}},
      {"authorize with 00000000",
       0x12,
       {'0', '0', '0', '0', '0', '0', '0', '0'},
       {0x31, 0xFF, 0x12, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x5D}},
      {"set the clock to 0x30201000", 0x0F, {0x00, 0x10, 0x20, 0x30}, {0x31, 0xFF, 0x0F, 0x00, 0x10, 0x20, 0x30, 0x25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame is the payload plus 4 bytes: 0x31, the address (0xFF when broadcast), the fmt code
    // and the trailing checksum. The 8-byte password payload therefore gives a 12-byte frame.
    std::vector<std::uint8_t> built(c.payload.size() + 4);
    // BuildRequest returns the number of bytes it wrote, which must be the whole golden frame.
    ASSERT_EQ(BuildRequest(built.data(), BROADCAST_ADDRESS, c.fmt, c.payload.data(),
                           static_cast<std::uint16_t>(c.payload.size())),
              c.frame.size());
    EXPECT_EQ(built, c.frame);
    EXPECT_EQ(test::golden::Request(c.fmt, c.payload), c.frame) << "the tests' own frame builder";
  }
  // The sensor-type answer the discovery waits for: 0x31 0xFF 0x20, type 2, checksum.
  const std::vector<std::uint8_t> answer = {0x31, 0xFF, 0x20, 0x02, 0x68};
  // Given the expected payload length 1 and fmt 0x20, CheckResponse must accept this five-byte
  // answer with its checksum 0x68.
  EXPECT_EQ(CheckResponse(answer.data(), 1, 0x20), FrameCheck::Ok);
  // The tests' own parser must pull out the single payload byte, the type 2.
  EXPECT_EQ(test::golden::ResponsePayload(answer, 0x20, 1), std::vector<std::uint8_t>{0x02});
}

}  // namespace
}  // namespace naru
