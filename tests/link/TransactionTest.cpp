// ReadData, WriteData, WaitAck and Protocol_Request_Data against a scripted peer on a real
// pseudo-terminal: the peer sees the exact request bytes and answers with exact bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>

#include "link/Codes.h"
#include "link/Crc8.h"
#include "link/SensorLink.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Builds a frame the way the sensor's answers are checked: two leading bytes (0x31, 0xFF unless
// given), the format code, the payload, then a CRC8. An empty payload gives 4 bytes and a 4-byte
// payload gives 8.
Bytes Frame(std::uint8_t fmt, const Bytes& payload, std::uint8_t first = 0x31, std::uint8_t second = 0xFF) {
  Bytes f;
  f.reserve(payload.size() + 4);
  f.push_back(first);
  f.push_back(second);
  f.push_back(fmt);
  for (const std::uint8_t b : payload) f.push_back(b);
  // The CRC covers every byte pushed so far (leading bytes, fmt and payload) but not itself, so it
  // has to be appended last.
  f.push_back(Crc8(f.data(), f.size()));
  return f;
}

// The bytes a request from the program must match exactly, always with the default leading bytes.
Bytes Request(std::uint8_t fmt, const Bytes& payload = {}) { return Frame(fmt, payload); }

class TransactionTest : public ::testing::Test {
 protected:
  // The peer has to be up before OpenPort, since COM1 has to exist in the port folder. The trace
  // is cleared last so each test sees only its own lines, not those of opening and setting the
  // port.
  void SetUp() override {
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(link.sensor.OpenPort("COM1"), 1);
    ASSERT_NE(link.sensor.port().SetSettings("115200,n,8,1"), 0);
    trace.Clear();
  }

  /// Answers the next request of `requestSize` bytes with `answer` on a thread of its own;
  /// the future yields the request as received.
  std::future<Bytes> AnswerNext(std::size_t requestSize, Bytes answer, std::chrono::milliseconds delay = 0ms) {
    // The peer gives up after 3 s if the request has not fully arrived. The delay lets an answer
    // land after the program's read has already timed out.
    return std::async(std::launch::async, [this, requestSize, answer = std::move(answer), delay] {
      Bytes request = peer.Receive(requestSize, 3s);
      std::this_thread::sleep_for(delay);
      peer.Send(answer);
      return request;
    });
  }

  RecordData Snapshot() const { return link.records.Snapshot(); }

  // Members are built in declaration order: the folder, its scope, the peer's COM1 entry there,
  // the trace, then the link that opens it in SetUp.
  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  test::PtyPeer peer{dir.path(), "COM1"};
  test::TraceCapture trace;
  SensorLink link;
};

TEST_F(TransactionTest, ReadFillsTheRecordFromTheAnswer) {
  // Bytes 1..44, so the memcmp below shows that every byte landed in order at its own offset.
  Bytes payload(44);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
  // Leading bytes 0xAA, 0x00 still make a good answer here. The read accepts them because the CRC
  // is computed over them too.
  auto request = AnswerNext(4, Frame(FMT_GET_WORKING_PARAMETERS, payload, 0xAA, 0x00));
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_WORKING_PARAMETERS, DIR_READ), 1);
  EXPECT_EQ(request.get(), Request(FMT_GET_WORKING_PARAMETERS));
  const RecordData d = Snapshot();
  EXPECT_EQ(0, std::memcmp(&d.working, payload.data(), 44));
  bool done = false;
  for (const auto& line : trace.Lines()) done |= line.find("ReadData DONE fmt = 0x23") != std::string::npos;
  EXPECT_TRUE(done);
}

TEST_F(TransactionTest, FailedReadsLeaveTheRecordAndSayWhy) {
  struct Case {
    const char* name;
    Bytes answer;
    const char* traceLine;
  };
  // XOR with 0x55 changes the checksum, so it cannot match the other bytes.
  Bytes badCrc = Frame(FMT_GET_SERIAL_ID, {1, 2, 3, 4});
  badCrc.back() ^= 0x55;
  Bytes cut = Frame(FMT_GET_SERIAL_ID, {1, 2, 3, 4});
  // Only 3 of the 8 bytes arrive, so the read ends the same way as total silence.
  cut.resize(3);
  const Case cases[] = {
      {"other fmt", Frame(FMT_GET_DEVICE_CONFIG, {1, 2, 3, 4}), "Invalid fmt response\r\n"},
      {"checksum", badCrc, "KEVO_Reponse: invalid checksum \r\n"},
      {"cut short", cut, "ERROR: Read data timeout \r\n"},
      {"silence", {}, "ERROR: Read data timeout \r\n"},
  };
  // A non-zero serial id makes a change by a failed read visible in the byte-wise compare below.
  link.records.Edit([](RecordData& d) { d.params.device.serialId = 0x11223344; });
  const RecordData before = Snapshot();
  for (const Case& c : cases) {
    trace.Clear();
    auto request = AnswerNext(4, c.answer);
    EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_SERIAL_ID, DIR_READ), 0) << c.name;
    // Waiting on the peer's thread keeps one case's answer from reaching the next case's exchange.
    request.get();
    EXPECT_TRUE(trace.Has(c.traceLine)) << c.name;
    const RecordData after = Snapshot();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before)) << c.name;
  }
}

TEST_F(TransactionTest, SerialIdReadTouchesOnlyItsFourBytes) {
  // Every byte of params is preset to 0xEE, so any byte the read writes outside the serial id
  // shows.
  link.records.Edit([](RecordData& d) { std::memset(&d.params, 0xEE, sizeof d.params); });
  auto request = AnswerNext(4, Frame(FMT_GET_SERIAL_ID, {0x4D, 0x3C, 0x2B, 0x1A}));
  ASSERT_EQ(link.Protocol_Request_Data(FMT_GET_SERIAL_ID, DIR_READ), 1);
  request.get();
  const auto d = Snapshot();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&d.params);
  // Bytes 16..19 hold the serial id; every other byte of the first 272 must still be 0xEE.
  for (int i = 0; i < 272; ++i) {
    if (i >= 16 && i < 20) continue;
    ASSERT_EQ(bytes[i], 0xEE) << "byte " << i;
  }
  // The payload arrives least significant byte first: 4D 3C 2B 1A gives 0x1A2B3C4D.
  EXPECT_EQ(+d.params.device.serialId, 0x1A2B3C4DU);
}

TEST_F(TransactionTest, WriteStatusDecides) {
  struct Case {
    std::uint8_t status;
    int expected;
  };
  // Status 0 and 2 count as success and status 1 as failure. Only a failure leaves the WriteData
  // error as the last trace line.
  for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 1}}) {
    trace.Clear();
    auto request = AnswerNext(4, Frame(FMT_SET_FULL, {c.status}));
    EXPECT_EQ(link.Protocol_Request_Data(FMT_SET_FULL, DIR_WRITE), c.expected) << int(c.status);
    EXPECT_EQ(request.get(), Request(FMT_SET_FULL)) << "a payload-less command is 4 bytes";
    const bool errorLine =
        !trace.Lines().empty() && trace.Lines().back().find("WriteData Error fmt = 0x9") != std::string::npos;
    EXPECT_EQ(errorLine, c.expected == 0) << int(c.status);
  }
}

TEST_F(TransactionTest, WritesSendTheirFieldsFromTheRecords) {
  link.records.Edit([](RecordData& d) {
    SetFieldText(d.params.password, "secret12");
    SetFieldText(d.params.prefix, "PREFIX-THIRTY-CHARACTERS-LONG!");
    SetFieldText(d.params.postfix, "end");
  });
  const RecordData d = Snapshot();
  const auto* block = reinterpret_cast<const std::uint8_t*>(&d.params);

  // The request is 12 bytes: 4 bytes of framing plus the 8 password bytes at the start of params.
  auto auth = AnswerNext(12, Frame(FMT_AUTHORIZE, {0}));
  EXPECT_EQ(link.Protocol_Request_Data(FMT_AUTHORIZE, DIR_WRITE), 1);
  EXPECT_EQ(auth.get(), Request(FMT_AUTHORIZE, Bytes(block, block + 8)));

  // The request is 64 bytes: framing plus the 60 bytes at offsets 170..229 of params.
  auto prefix = AnswerNext(64, Frame(FMT_SET_PREFIX_POSTFIX, {0}));
  EXPECT_EQ(link.Protocol_Request_Data(FMT_SET_PREFIX_POSTFIX, DIR_WRITE), 1);
  EXPECT_EQ(prefix.get(), Request(FMT_SET_PREFIX_POSTFIX, Bytes(block + 170, block + 230)));

  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  // The request is 8 bytes: framing around a 4-byte little-endian time in bytes 3..6. That time
  // must lie between the two std::time reads around the exchange.
  auto clock = AnswerNext(8, Frame(FMT_SET_CLOCK, {0}));
  EXPECT_EQ(link.Protocol_Request_Data(FMT_SET_CLOCK, DIR_WRITE), 1);
  const Bytes sent = clock.get();
  ASSERT_EQ(sent.size(), 8U);
  const auto byte = [&sent](std::size_t i) { return static_cast<std::uint32_t>(sent[i]); };
  const std::uint32_t t = byte(3) | byte(4) << 8 | byte(5) << 16 | byte(6) << 24;
  EXPECT_GE(t, before);
  EXPECT_LE(t, static_cast<std::uint32_t>(std::time(nullptr)));
}

TEST_F(TransactionTest, BaudRateWriteDependsOnFirmwareVersion) {
  link.records.Edit([](RecordData& d) {
    d.params.fwVersion = {1, 0, 5};
    d.params.device.sensorBaudRate = 38400;
  });
  // Firmware 1.0.x reports success without putting any byte on the line.
  EXPECT_EQ(link.Protocol_Request_Data(FMT_SET_BAUD_RATE, DIR_WRITE), 1);
  EXPECT_TRUE(peer.Receive(1, 100ms).empty()) << "firmware 1.0.x gets no line-speed write";

  link.records.Edit([](RecordData& d) { d.params.fwVersion = {1, 1, 0}; });
  auto request = AnswerNext(8, Frame(FMT_SET_BAUD_RATE, {0}));
  EXPECT_EQ(link.Protocol_Request_Data(FMT_SET_BAUD_RATE, DIR_WRITE), 1);
  // 38400 is 0x9600, sent low byte first as 00 96 00 00.
  EXPECT_EQ(request.get(), Request(FMT_SET_BAUD_RATE, {0x00, 0x96, 0x00, 0x00}));
}

TEST_F(TransactionTest, UnknownCodesSendNothing) {
  // Each unknown code fails and traces one line. A direction that is neither read nor write
  // returns 1 and sends nothing.
  EXPECT_EQ(link.Protocol_Request_Data(7, DIR_READ), 0);
  EXPECT_EQ(link.Protocol_Request_Data(16, DIR_WRITE), 0);
  EXPECT_EQ(trace.Count("Protocol_Request_Data: Fmt is not found\r\n"), 2);
  EXPECT_EQ(link.Protocol_Request_Data(16, 2), 1) << "any other direction succeeds at once";
  EXPECT_TRUE(peer.Receive(1, 100ms).empty());
}

TEST_F(TransactionTest, LateBytesDoNotMixIntoTheNextExchange) {
  // The first answer comes after the read has timed out; the second exchange purges it.
  auto late = AnswerNext(4, Frame(FMT_GET_SENSOR_TYPE, {9}), 400ms);
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_SENSOR_TYPE, DIR_READ), 0);
  late.get();
  auto second = AnswerNext(4, Frame(FMT_GET_SENSOR_TYPE, {2}));
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_SENSOR_TYPE, DIR_READ), 1);
  second.get();
  // Type 2 comes from the second answer; reading the stale 9 would mean the late bytes were not
  // purged.
  EXPECT_EQ(Snapshot().sensorType, 2);
}

TEST_F(TransactionTest, ClosedPortFailsAtOnce) {
  link.sensor.ClosePort();
  // With the port closed, both calls return 0 before using their null buffers, and each traces one
  // line.
  EXPECT_EQ(link.sensor.ReadData(FMT_GET_SENSOR_TYPE, nullptr, 1), 0);
  EXPECT_EQ(link.sensor.WriteData(FMT_SET_FULL, nullptr, 0), 0);
  EXPECT_EQ(trace.Count("COM Port is not OPEN \r\n"), 2);
}

TEST_F(TransactionTest, VanishedDeviceFailsTheExchangesWithoutHanging) {
  // After the peer's side closes, the write fails. The read that follows must also fail and leave
  // the records byte for byte as they were.
  peer.Vanish();
  EXPECT_EQ(link.Protocol_Request_Data(FMT_SET_FULL, DIR_WRITE), 0);
  EXPECT_TRUE(trace.Has("Error: KEVO_Request - Send data to COM\r\n"));
  EXPECT_TRUE(trace.Has("Error: Request data \r\n"));
  const RecordData before = Snapshot();
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_WORKING_PARAMETERS, DIR_READ), 0);
  const RecordData after = Snapshot();
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST_F(TransactionTest, WaitAck) {
  // WaitAck runs with the sensor's lock held, as the exchanges do.
  std::lock_guard hold(link.sensor.lock());
  // With nothing on the line the wait ends after its 9 ms, and it sends nothing to the peer.
  EXPECT_EQ(link.sensor.WaitAck(9), 0);
  EXPECT_TRUE(trace.Has("WAIT ACK timeout \r\n"));
  EXPECT_TRUE(peer.Receive(1, 50ms).empty());
  struct Case {
    Bytes byte;
    int expected;
  };
  // Only 0x79 counts as an acknowledgement; any other byte returns 0. No byte at all times out and
  // traces the read timeout instead.
  for (const Case& c : {Case{{0x79}, 1}, Case{{0x1F}, 0}, Case{{0x00}, 0}, Case{{}, 0}}) {
    trace.Clear();
    peer.Send(c.byte);
    EXPECT_EQ(link.sensor.WaitAck(500), c.expected);
    EXPECT_EQ(trace.Has("Read timeout error \r\n"), c.byte.empty());
  }
}

}  // namespace
}  // namespace naru
