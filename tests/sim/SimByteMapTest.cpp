// The simulated sensor's records as the line shows them, held against byte offsets written by hand
// from the protocol's description. The simulator shares the program's fmt table, frame code and
// record structs, so every frame here is built and checked by the tests' own code
// (ProtocolGolden.h) and every offset is a literal.
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "SimFixture.h"
#include "tests/support/ProtocolGolden.h"

namespace naru::sim {
namespace {

using namespace naru::test;

using Block = std::array<std::uint8_t, golden::kBlockSize>;

/// A byte map of the parameter block, filled by hand.
class ByteMap {
 public:
  ByteMap() = default;
  /// A map that starts from `start` instead of zeros.
  explicit ByteMap(const Block& start) : bytes_(start) {}
  ByteMap& Put(std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) bytes_.at(offset++) = b;
    return *this;
  }
  ByteMap& PutText(std::size_t offset, std::string_view text) {
    for (const char c : text) bytes_.at(offset++) = static_cast<std::uint8_t>(c);
    return *this;
  }
  [[nodiscard]] const Block& bytes() const noexcept { return bytes_; }

 private:
  Block bytes_{};
};

/// "offset: have/want" for every byte where two blocks differ; empty when they agree.
std::string Differences(const Block& have, const Block& want) {
  std::string out;
  for (std::size_t i = 0; i < have.size(); ++i)
    if (have[i] != want[i])
      out += std::to_string(i) + ": " + std::to_string(have[i]) + "/" + std::to_string(want[i]) + "  ";
  return out;
}

Block BlockOf(const RecordData& records) {
  Block block;
  std::memcpy(block.data(), &records.params, block.size());
  return block;
}

class SimByteMapTest : public SimFixture {
 protected:
  /// Reads `length` payload bytes of `fmt`; empty, with a failure, when the answer is malformed.
  std::vector<std::uint8_t> ReadByHand(std::uint8_t fmt, std::size_t length) {
    EXPECT_TRUE(client_->Send(golden::Request(fmt)));
    const auto payload = golden::ResponsePayload(client_->Receive(length + 4, kAnswerWait), fmt, length);
    if (!payload) ADD_FAILURE() << "fmt " << int{fmt} << ": no well-formed answer of " << length << " bytes";
    return payload.value_or(std::vector<std::uint8_t>{});
  }

  /// Sends a write and returns its status byte; 0xEE, with a failure, when the answer is malformed.
  std::uint8_t WriteByHand(std::uint8_t fmt, const std::vector<std::uint8_t>& payload) {
    EXPECT_TRUE(client_->Send(golden::Request(fmt, payload)));
    const auto status = golden::ResponsePayload(client_->Receive(5, kAnswerWait), fmt, 1);
    if (!status) ADD_FAILURE() << "fmt " << int{fmt} << ": no well-formed write answer";
    return status ? status->front() : std::uint8_t{0xEE};
  }

  std::uint8_t AuthorizeByHand(std::string_view password) {
    std::vector<std::uint8_t> field(8, 0);
    std::memcpy(field.data(), password.data(), std::min<std::size_t>(password.size(), 8));
    return WriteByHand(golden::kAuthorize, field);
  }

  /// The parameter block as the read codes show it; bytes no read code covers stay 0.
  Block BlockByReads() {
    Block block{};
    for (const golden::FmtRow& row : golden::kFmtRows) {
      if (row.place != golden::Place::Block || row.readFmt == golden::kNone) continue;
      const std::vector<std::uint8_t> payload = ReadByHand(row.readFmt, row.length);
      if (payload.size() == row.length) std::memcpy(block.data() + row.offset, payload.data(), row.length);
    }
    return block;
  }
};

TEST_F(SimByteMapTest, NamedFieldsSitAtTheirDescribedOffsets) {
  sensor_->EditRecords([](RecordData& r) {
    ParameterBlock& p = r.params;
    p = ParameterBlock{};
    SetFieldText(p.password, "pw-12345");
    p.device.serialId = 0x11223344;
    p.device.maxCalibFreq = 20000;
    p.device.minCalibFreq = 10000;
    p.device.extra[0] = 0xE1;
    p.device.extra[1] = 0xE2;
    p.device.extra[2] = 0xE3;
    p.device.address = 123;
    p.device.autocalib = 1;
    p.device.sensorBaudRate = 38400;
    p.calib.pointCount = 3;
    p.calib.points[0] = {10, 16};
    p.calib.points[29] = {1000, 4095};
    p.transmission.filterTime = 33;
    p.transmission.messageInterval = 5;
    p.transmission.transmissionMode = 3;
    SetFieldText(p.prefix, "PRE");
    SetFieldText(p.postfix, "POST");
    p.output.freqMax = 1500;
    p.output.freqMin = 500;
    p.output.actualLength = 7000;
    p.output.voltMaxMv = 4500;
    p.output.voltMinMv = 600;
    p.output.outputType = 1;
    p.output.parameterSelection = 2;
    SetFieldText(p.fwDate, "Jan 02 2027");
    SetFieldText(p.fwTime, "11:22:33");
    p.fwVersion = {4, 5, 6};
  });
  ByteMap map;
  map.PutText(0, "pw-12345")
      .Put(16, {0x44, 0x33, 0x22, 0x11})   // serialId
      .Put(20, {0x20, 0x4E, 0x00, 0x00})   // maxCalibFreq 20000
      .Put(24, {0x10, 0x27, 0x00, 0x00})   // minCalibFreq 10000
      .Put(28, {0xE1, 0xE2, 0xE3})         // extra
      .Put(31, {123})                      // address
      .Put(32, {1})                        // autocalib
      .Put(36, {0x00, 0x96, 0x00, 0x00})   // sensorBaudRate 38400
      .Put(41, {3})                        // pointCount
      .Put(44, {10, 0, 16, 0})             // point 0: 10 l at level 16
      .Put(160, {0xE8, 0x03, 0xFF, 0x0F})  // point 29: 1000 l at level 4095
      .Put(166, {33, 5, 3})                // filterTime, messageInterval, transmissionMode
      .PutText(170, "PRE")
      .PutText(200, "POST")
      .Put(230, {0xDC, 0x05})  // freqMax 1500
      .Put(232, {0xF4, 0x01})  // freqMin 500
      .Put(234, {0x58, 0x1B})  // actualLength 7000
      .Put(238, {0x94, 0x11})  // voltMaxMv 4500
      .Put(240, {0x58, 0x02})  // voltMinMv 600
      .Put(244, {1, 2})        // outputType, parameterSelection
      .PutText(246, "Jan 02 2027")
      .PutText(258, "11:22:33")
      .Put(268, {4, 5, 6});  // FirmwareVersion
  EXPECT_EQ(Differences(BlockByReads(), map.bytes()), "");
  // The codes that read a single field of a group.
  EXPECT_EQ(ReadByHand(2, 4), (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(ReadByHand(20, 1), std::vector<std::uint8_t>{33});
}

TEST_F(SimByteMapTest, LiveReadingsAndHistorySitAtTheirDescribedOffsets) {
  sensor_->EditRecords([](RecordData& r) {
    WorkingParameters& w = r.working;
    w = WorkingParameters{};
    w.temperatureTenths = 235;
    w.temperature = 23;
    w.oscFrequency = 0x00012345;
    w.compensatedFrequency = 0x00054321;
    w.level = 2047;
    w.volumeTenths = 301;
    w.heightTenths = 3500;
    w.correctedLevelTenths = 3490;
    w.levelTenths = 3480;
    w.volumePercent = 50;
    w.errorCode = 129;
    w.voltageOutMv = 2750;
    r.history[1] = HistoryEntry{0x65432100, 0x0000ABCD, 0x0102, 39, 0x5A};
  });
  const std::vector<std::uint8_t> live = {
      0xEB, 0x00,                    // 0: temperatureTenths 235
      0x17, 0x00,                    // 2: temperature 23
      0,    0,    0,    0,           // 4: not interpreted
      0x45, 0x23, 0x01, 0x00,        // 8: oscFrequency
      0x21, 0x43, 0x05, 0x00,        // 12: compensatedFrequency
      0xFF, 0x07,                    // 16: level 2047
      0,    0,    0,    0,    0, 0,  // 18: not interpreted
      0x2D, 0x01,                    // 24: volumeTenths 301
      0,    0,    0,    0,    0, 0,  // 26: not interpreted
      0xAC, 0x0D,                    // 32: heightTenths 3500
      0xA2, 0x0D,                    // 34: correctedLevelTenths 3490
      0x98, 0x0D,                    // 36: levelTenths 3480
      0,    0,                       // 38: not interpreted
      50,                            // 40: volumePercent
      129,                           // 41: errorCode
      0xBE, 0x0A,                    // 42: voltageOutMv 2750
  };
  EXPECT_EQ(ReadByHand(35, 44), live);
  const std::vector<std::uint8_t> history = ReadByHand(67, 1200);
  ASSERT_EQ(history.size(), 1200U);
  const std::vector<std::uint8_t> second = {
      0x00, 0x21, 0x43, 0x65,  // time
      0xCD, 0xAB, 0x00, 0x00,  // value
      0x02, 0x01,              // number
      39,                      // code
      0x5A,                    // crc, as stored
  };
  EXPECT_EQ(std::vector<std::uint8_t>(history.begin() + 12, history.begin() + 24), second) << "entry 1 at byte 12";
}

TEST_F(SimByteMapTest, ReadCodesAnswerTheBytesAtTheirDescribedPlaces) {
  // A pattern that repeats only every 251 bytes, shifted for each record, so that a read from the
  // wrong place or with the wrong start shows.
  const auto pattern = [](golden::Place place, std::size_t i) {
    return static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(place) * 41 + 1) % 251);
  };
  sensor_->EditRecords([&](RecordData& r) {
    auto* image = reinterpret_cast<std::uint8_t*>(&r);
    for (const golden::FmtRow& row : golden::kFmtRows) {
      if (row.place == golden::Place::End) continue;
      for (std::size_t i = 0; i < golden::PlaceSize(row.place); ++i)
        image[golden::PlaceOffset(row.place) + i] = pattern(row.place, i);
    }
  });
  int reads = 0;
  for (const golden::FmtRow& row : golden::kFmtRows) {
    if (row.readFmt == golden::kNone || row.place == golden::Place::End) continue;
    SCOPED_TRACE("fmt " + std::to_string(row.readFmt));
    std::vector<std::uint8_t> want(row.length);
    for (std::size_t i = 0; i < row.length; ++i) want[i] = pattern(row.place, row.offset + i);
    EXPECT_EQ(ReadByHand(row.readFmt, row.length), want);
    ++reads;
  }
  EXPECT_EQ(reads, 20);
}

TEST_F(SimByteMapTest, WritesLandAtTheirDescribedOffsetsAndNowhereElse) {
  struct Case {
    std::uint8_t fmt;
    std::size_t offset;  // in the parameter block
    std::vector<std::uint8_t> payload;
  };
  std::vector<std::uint8_t> output(16);
  for (std::size_t i = 0; i < output.size(); ++i) output[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::vector<std::uint8_t> table(124);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0x40 + i);
  table[1] = 30;  // pointCount: the sensor takes at most 30 points
  std::vector<std::uint8_t> texts(60);
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = static_cast<std::uint8_t>('A' + i % 26);
  const Case cases[] = {
      {37, 230, output},
      {3, 31, {0x7B}},
      {10, 28, {0xE1, 0xE2, 0xE3}},
      {11, 24, {0x11, 0x12, 0x13, 0x14}},
      {12, 20, {0x21, 0x22, 0x23, 0x24}},
      {13, 32, {0x01}},
      {17, 166, {0x2A}},
      {19, 167, {0x05}},
      {23, 168, {0x04}},
      {39, 40, table},
      {53, 170, texts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fmt " + std::to_string(c.fmt));
    const Block before = BlockOf(sensor_->Records());
    ASSERT_EQ(AuthorizeByHand("00000000"), 0);
    ASSERT_EQ(WriteByHand(c.fmt, c.payload), 0);
    Block want = before;
    std::copy(c.payload.begin(), c.payload.end(), want.begin() + static_cast<std::ptrdiff_t>(c.offset));
    EXPECT_EQ(Differences(BlockOf(sensor_->Records()), want), "");
  }

  // A new password lands at 8 and, on this sensor, becomes the password at 0 as well.
  const Block before = BlockOf(sensor_->Records());
  ASSERT_EQ(AuthorizeByHand("00000000"), 0);
  ASSERT_EQ(WriteByHand(22, {'n', 'e', 'w', '-', 'p', 'a', 's', 's'}), 0);
  const Block want = ByteMap(before).PutText(0, "new-pass").PutText(8, "new-pass").bytes();
  EXPECT_EQ(Differences(BlockOf(sensor_->Records()), want), "");

  // The line speed goes last: the sensor listens at the new speed from then on.
  ASSERT_EQ(AuthorizeByHand("new-pass"), 0);
  ASSERT_EQ(WriteByHand(14, {0x00, 0x96, 0x00, 0x00}), 0);  // 38400
  const Block speed = ByteMap(want).Put(36, {0x00, 0x96, 0x00, 0x00}).bytes();
  EXPECT_EQ(Differences(BlockOf(sensor_->Records()), speed), "");
}

}  // namespace
}  // namespace naru::sim
