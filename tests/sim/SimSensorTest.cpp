// The simulated sensor through its pseudo-terminal, as the host sees it.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "SimFixture.h"
#include "link/Codes.h"
#include "link/Crc8.h"
#include "link/FmtTable.h"
#include "sim/SimCommands.h"

namespace naru::sim {
namespace {

using namespace naru::test;

using SimSensorTest = SimFixture;

// Every read code in FmtTable must answer with exactly the bytes its row places in the record
// image, compared through Slice at the row's offset and length.
TEST_F(SimSensorTest, EveryReadCodeAnswersWithItsRecordBytes) {
  const RecordData records = sensor_->Records();
  int reads = 0;
  for (const FmtEntry& row : FmtTable) {
    // A zero read code ends the table; kNoFmt rows have no read and are skipped without being
    // counted.
    if (row.readFmt == 0) break;
    if (row.readFmt == kNoFmt) continue;
    SCOPED_TRACE("fmt " + std::to_string(row.readFmt));
    EXPECT_EQ(Read(row.readFmt, row.length), Slice(records, row.offset, row.length));
    ++reads;
  }
  // Twenty read codes are expected, so a row added to or lost from the table shows up here.
  EXPECT_EQ(reads, 20);
  // The identity the defaults promise, byte by byte.
  EXPECT_EQ(Read(FMT_GET_SERIAL_ID, 4), (std::vector<std::uint8_t>{0x4D, 0x3C, 0x2B, 0x1A}));
  EXPECT_EQ(Read(FMT_GET_FW_VERSION, 3), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Read(FMT_GET_SENSOR_TYPE, 1), (std::vector<std::uint8_t>{SENSOR_TYPE_RS232}));
  EXPECT_EQ(Read(FMT_GET_BOOT_VERSION, 12), Text("BL-1.0", 12));
}

TEST_F(SimSensorTest, HearsOnlyAtItsSpeed) {
  // The discovery's way: try a speed, then the next.
  ASSERT_TRUE(client_->SetSpeed(9600));
  ASSERT_TRUE(client_->Send(Request(FMT_GET_SENSOR_TYPE)));
  // Waiting until the sensor has logged the frame keeps the speed change from racing it, so the
  // frame is judged at 9600.
  ASSERT_TRUE(sensor_->WaitForFrames(1, 5s));
  ASSERT_TRUE(client_->SetSpeed(19200));
  // Had the first request been answered, its bytes would come before this answer.
  EXPECT_EQ(Exchange(FMT_GET_SENSOR_TYPE, {}, 5), Answer(FMT_GET_SENSOR_TYPE, {2}));
  const std::vector<LoggedFrame> log = sensor_->FrameLog();
  ASSERT_EQ(log.size(), 2U);
  EXPECT_EQ(log[0].lineSpeed, 9600U);
  EXPECT_FALSE(log[0].answered);
  // The unanswered frame is still logged byte for byte, together with the speed it arrived at.
  EXPECT_EQ(log[0].bytes, Request(FMT_GET_SENSOR_TYPE));
  EXPECT_EQ(log[1].lineSpeed, 19200U);
  EXPECT_TRUE(log[1].answered);
}

TEST_F(SimSensorTest, OneAuthorizationCoversExactlyOneWrite) {
  const std::vector<std::uint8_t> filter{42};
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, filter), 1) << "no authorisation";
  EXPECT_EQ(Authorize("11111111"), 1) << "wrong password";
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, filter), 1) << "a failed authorisation authorises nothing";
  EXPECT_EQ(+sensor_->Records().params.transmission.filterTime, 10);

  EXPECT_EQ(Authorize(), 0);
  EXPECT_FALSE(Read(FMT_GET_WORKING_PARAMETERS, 44).empty()) << "reads do not use the authorisation up";
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, filter), 0);
  EXPECT_EQ(+sensor_->Records().params.transmission.filterTime, 42);
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, {7}), 1) << "the authorisation is used up";

  // A refused write uses it up too: a table with 31 points is refused.
  EXPECT_EQ(Authorize(), 0);
  std::vector<std::uint8_t> table(124, 0);
  table[1] = 31;
  EXPECT_EQ(Write(FMT_SET_CALIB_TABLE, table), 1);
  EXPECT_EQ(Write(FMT_SET_FILTER_TIME, {7}), 1);
  EXPECT_EQ(+sensor_->Records().params.transmission.filterTime, 42);

  const std::vector<LoggedFrame> log = sensor_->FrameLog();
  ASSERT_EQ(log.size(), 10U);
  // Frames in order: unauthorized write, wrong password, write, good authorization, read
  // (skipped), accepted write, spent write, authorization, refused table write, spent write; only
  // the two writes that spent an authorization are marked.
  const bool expected[] = {false, false, false, false, false, true, false, false, true, false};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    if (log[i].fmt == FMT_GET_WORKING_PARAMETERS) continue;
    EXPECT_EQ(log[i].authorized, expected[i]) << "frame " << i << " fmt " << int{log[i].fmt};
  }
}

TEST_F(SimSensorTest, WritesLandInTheirFieldsAndInTheHistory) {
  struct Case {
    std::uint8_t fmt;
    std::size_t offset;
    std::vector<std::uint8_t> payload;
  };
  std::vector<std::uint8_t> output(16);
  // Fills the 16 output bytes with 1 to 16, so a field written at the wrong offset fails the slice
  // compare.
  for (std::size_t i = 0; i < output.size(); ++i) output[i] = static_cast<std::uint8_t>(i + 1);
  output[14] = 1;  // frequency output
  std::vector<std::uint8_t> table(124, 0);
  table[1] = 2;
  table[4] = 10;  // 10 l at 16
  table[6] = 0x10;
  table[8] = 90;  // 90 l at 240
  table[10] = 0xF0;
  // Prefix and postfix are two 30-byte fields sent as one 60-byte payload.
  std::vector<std::uint8_t> texts = Text("PREFIX-30-CHARACTERS-EXACTLY!!", 30);
  const std::vector<std::uint8_t> postfix = Text("post", 30);
  texts.insert(texts.end(), postfix.begin(), postfix.end());
  const Case cases[] = {
      {FMT_SET_OUTPUT_CONFIG, offsetof(RecordData, params.output), output},
      {FMT_SET_CALIB_TABLE, offsetof(RecordData, params.calib), table},
      {FMT_SET_PREFIX_POSTFIX, offsetof(RecordData, params.prefix), texts},
      {FMT_SET_ADDRESS, offsetof(RecordData, params.device.address), {7}},
      {FMT_SET_DEVICE_EXTRA, offsetof(RecordData, params.device.extra), {9, 8, 7}},
      {FMT_SET_MIN_CALIB_FREQ, offsetof(RecordData, params.device.minCalibFreq), {0x10, 0x27, 0, 0}},
      {FMT_SET_MAX_CALIB_FREQ, offsetof(RecordData, params.device.maxCalibFreq), {0x30, 0x75, 0, 0}},
      {FMT_SET_AUTOCALIB, offsetof(RecordData, params.device.autocalib), {1}},
      {FMT_SET_MESSAGE_INTERVAL, offsetof(RecordData, params.transmission.messageInterval), {5}},
      {FMT_SET_TRANSMISSION_MODE, offsetof(RecordData, params.transmission.transmissionMode), {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fmt " + std::to_string(c.fmt));
    const RecordData before = sensor_->Records();
    ASSERT_EQ(Authorize(), 0);
    ASSERT_EQ(Write(c.fmt, c.payload), 0);
    RecordData after = sensor_->Records();
    EXPECT_EQ(Slice(after, c.offset, c.payload.size()), c.payload);
    // Nothing else of the block changed.
    std::memcpy(reinterpret_cast<std::uint8_t*>(&after) + c.offset,
                reinterpret_cast<const std::uint8_t*>(&before) + c.offset, c.payload.size());
    // Once the written bytes are copied back from before, the two params blocks must match, so any
    // stray change elsewhere fails.
    EXPECT_EQ(std::memcmp(&after.params, &before.params, sizeof before.params), 0);
  }
  // Each accepted write left a valid history entry naming it; the factory left three.
  const RecordData records = sensor_->Records();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The factory history holds three entries, so the i-th write is entry 3 + i, numbered 4 + i.
    const HistoryEntry& entry = records.history[3 + i];
    EXPECT_TRUE(HistoryEntryValid(entry));
    EXPECT_EQ(+entry.code, cases[i].fmt);
    EXPECT_EQ(+entry.number, 4 + i);
  }
  // The entry after the last write is still empty, so each write added exactly one.
  EXPECT_EQ(+records.history[3 + std::size(cases)].code, 0);
}

TEST_F(SimSensorTest, NewPasswordReplacesTheOldOne) {
  ASSERT_EQ(Authorize(), 0);
  ASSERT_EQ(Write(FMT_SET_NEW_PASSWORD, Text("secret12", 8)), 0);
  // Once replaced, the old password is refused with status 1.
  EXPECT_EQ(Authorize(), 1);
  EXPECT_EQ(Authorize("secret12"), 0);
  EXPECT_EQ(Read(FMT_GET_PASSWORD, 8), Text("secret12", 8));
  // The history notes the change but not the password.
  const RecordData records = sensor_->Records();
  EXPECT_EQ(+records.history[3].code, FMT_SET_NEW_PASSWORD);
  EXPECT_EQ(+records.history[3].value, 0U);
}

TEST_F(SimSensorTest, SpeedChangeAnswersAtTheOldSpeedThenListensAtTheNew) {
  ASSERT_EQ(Authorize(), 0);
  EXPECT_EQ(Write(FMT_SET_BAUD_RATE, {0x00, 0x96, 0x00, 0x00}), 0);  // 38400
  EXPECT_EQ(+sensor_->Records().params.device.sensorBaudRate, 38400U);
  // The answer came at the old speed; from now on the sensor listens only at 38400, so the client
  // switches before the next read.
  ASSERT_TRUE(client_->SetSpeed(38400));
  EXPECT_EQ(Read(FMT_GET_SENSOR_TYPE, 1), std::vector<std::uint8_t>{2});
  EXPECT_EQ(sensor_->LineSpeed(), 38400U);
  // A speed the sensor does not have is refused and changes nothing.
  ASSERT_EQ(Authorize(), 0);
  // Little-endian 1 is not a speed the sensor offers, so the write gets status 1.
  EXPECT_EQ(Write(FMT_SET_BAUD_RATE, {0x01, 0x00, 0x00, 0x00}), 1);
  EXPECT_EQ(Read(FMT_GET_SENSOR_TYPE, 1), std::vector<std::uint8_t>{2});
  EXPECT_EQ(+sensor_->Records().params.device.sensorBaudRate, 38400U);
}

TEST_F(SimSensorTest, EmptyAndFullCalibrateTheLiveReadings) {
  // Setting empty takes the current oscillator frequency as the maximum and setting full takes it
  // as the minimum, so 30000 and 14000 become maxCalibFreq and minCalibFreq.
  sensor_->EditRecords([](RecordData& r) { r.working.oscFrequency = 30000; });
  ASSERT_EQ(Authorize(), 0);
  ASSERT_EQ(Write(FMT_SET_EMPTY), 0);
  sensor_->EditRecords([](RecordData& r) { r.working.oscFrequency = 14000; });
  ASSERT_EQ(Authorize(), 0);
  ASSERT_EQ(Write(FMT_SET_FULL), 0);
  RecordData r = sensor_->Records();
  EXPECT_EQ(+r.params.device.maxCalibFreq, 30000U);
  EXPECT_EQ(+r.params.device.minCalibFreq, 14000U);
  // At the minimum frequency the probe reads full: level 4095.
  EXPECT_EQ(+r.working.level, 4095);
  EXPECT_EQ(+r.working.volumeTenths, 600);  // the last point of the factory table: 60 l
  EXPECT_EQ(+r.working.heightTenths, 7000);
  EXPECT_EQ(+r.working.errorCode, 0);

  // Factory reset brings the factory calibration back and keeps the identity.
  sensor_->EditRecords([](RecordData& rec) { rec.params.device.serialId = 0xCAFE0001; });
  ASSERT_EQ(Authorize(), 0);
  ASSERT_EQ(Write(FMT_FACTORY_RESET), 0);
  r = sensor_->Records();
  const RecordData factory = SimSensor::DefaultRecords();
  // The serial set just before the reset survives it, while the calibration fields return to
  // DefaultRecords().
  EXPECT_EQ(+r.params.device.serialId, 0xCAFE0001U);
  EXPECT_EQ(+r.params.device.maxCalibFreq, factory.params.device.maxCalibFreq);
  EXPECT_EQ(+r.params.device.minCalibFreq, factory.params.device.minCalibFreq);
  EXPECT_EQ(std::memcmp(&r.params.calib, &factory.params.calib, sizeof r.params.calib), 0);
  EXPECT_EQ(+r.working.oscFrequency, 14000U) << "the probe itself is not reset";
}

TEST_F(SimSensorTest, ClockSetsTheTimeOfLaterHistoryEntries) {
  ASSERT_EQ(Authorize(), 0);
  // Little-endian these bytes are 0x30201000, the time the resulting history entry should carry.
  ASSERT_EQ(Write(FMT_SET_CLOCK, {0x00, 0x10, 0x20, 0x30}), 0);
  const HistoryEntry entry = sensor_->Records().history[3];
  EXPECT_EQ(+entry.code, FMT_SET_CLOCK);
  EXPECT_GE(+entry.time, 0x30201000U);
  // The 60-second window allows for the clock ticking between the set and the stamp.
  EXPECT_LT(+entry.time, 0x30201000U + 60);
}

TEST_F(SimSensorTest, AnimationMovesTheLiveReadingsWhileAnswering) {
  const std::uint32_t before = sensor_->Records().working.oscFrequency;
  sensor_->SetAnimate(true);
  EXPECT_TRUE(WaitUntil([&] { return sensor_->Records().working.oscFrequency != before; }));
  const std::vector<std::uint8_t> live = Read(FMT_GET_WORKING_PARAMETERS, 44);
  ASSERT_EQ(live.size(), 44U);
  // The level is a little-endian 16-bit value at bytes 16 and 17 of the 44-byte block; while
  // moving it must lie strictly between empty and full.
  const std::uint16_t level = static_cast<std::uint16_t>(live[16] | live[17] << 8);
  EXPECT_GT(level, 0);
  EXPECT_LT(level, 4095);
  EXPECT_EQ(live[41], 0) << "no error while calibrated";
  sensor_->SetAnimate(false);
}

TEST_F(SimSensorTest, APourSettlesAtItsLevelAndHoldsThere) {
  // Refused: 1001 above the accepted maximum, a non-number, and a negative duration.
  EXPECT_FALSE(RunCommand(*sensor_, "fuel 1001").ok);
  EXPECT_FALSE(RunCommand(*sensor_, "fuel 12x").ok);
  EXPECT_FALSE(RunCommand(*sensor_, "fuel 500 -1").ok);
  // Pours to 250 with a duration of 0.
  ASSERT_TRUE(RunCommand(*sensor_, "fuel 250.0 0").ok);
  // A quarter of the way from the empty to the full frequency, and the level there.
  constexpr std::uint32_t kQuarter = 32000 - (32000 - 12000) / 4;
  ASSERT_TRUE(WaitUntil([&] { return sensor_->Records().working.oscFrequency == kQuarter; }));
  EXPECT_NEAR(sensor_->Records().working.level, 4095 / 4, 1);

  // A pour over a second passes through the levels between and stops at its own.
  ASSERT_TRUE(RunCommand(*sensor_, "fuel 750 1").ok);
  // Three quarters is 32000 - 15000 = 17000.
  constexpr std::uint32_t kThreeQuarters = 32000 - (32000 - 12000) * 3 / 4;
  std::uint32_t between = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const std::uint32_t now = sensor_->Records().working.oscFrequency;
    // Any frequency that is neither endpoint is a step along the pour; since frequency falls as
    // fuel rises, it must lie between 17000 and 27000.
    if (now != kQuarter && now != kThreeQuarters) between = now;
    return now == kThreeQuarters;
  }));
  EXPECT_GT(between, kThreeQuarters);
  EXPECT_LT(between, kQuarter);
  sensor_->SetAnimate(false);
}

TEST_F(SimSensorTest, PacedAnswersArriveWhole) {
  SimOptions options;
  options.baudRate = 115200;
  options.paceAtLineSpeed = true;
  // Restarts at 115200 with answers paced at line speed, replacing the fixture's sensor and
  // client.
  StartSensor(options);
  // The 1200-byte history answer takes about 0.1 s at 115200 bit/s and ten line bits per byte,
  // well inside kAnswerWait, and must still arrive whole.
  EXPECT_EQ(Read(FMT_GET_HISTORY, 1200), Slice(sensor_->Records(), offsetof(RecordData, history), 1200));
  EXPECT_EQ(Read(FMT_GET_WORKING_PARAMETERS, 44).size(), 44U);
}

TEST_F(SimSensorTest, EnterBootloaderHandsTheLineToTheBootloader) {
  EXPECT_EQ(Write(FMT_ENTER_BOOTLOADER), 0) << "the host's firmware update sends it without authorisation";
  EXPECT_TRUE(WaitUntil([&] { return sensor_->InBootloader(); }));
  // Application frames are no longer parsed, at any speed: the bytes at 115200 belong to the
  // bootloader (whatever it makes of them), those at the old speed to nobody.
  ASSERT_TRUE(client_->Send(Request(FMT_GET_SENSOR_TYPE)));
  // The first request went out at the old speed of 19200; this one goes at the bootloader's
  // 115200.
  ASSERT_TRUE(client_->SetSpeed(115200));
  ASSERT_TRUE(client_->Send(Request(FMT_GET_SENSOR_TYPE)));
  const std::vector<std::uint8_t> reply = client_->Receive(5, 300ms);
  // Whatever comes back, it must not be the application's answer.
  EXPECT_NE(reply, Answer(FMT_GET_SENSOR_TYPE, {2}));
  // Only the bootloader command itself was logged as a frame.
  EXPECT_EQ(sensor_->FrameLog().size(), 1U);
  EXPECT_TRUE(sensor_->InBootloader());
}

TEST_F(SimSensorTest, EnterBootloaderCanBeMadeToNeedAuthorization) {
  SimOptions options;
  options.bootloaderNeedsAuthorization = true;
  StartSensor(options);
  // Refused with status 1, and the sensor stays in the application.
  EXPECT_EQ(Write(FMT_ENTER_BOOTLOADER), 1);
  EXPECT_FALSE(sensor_->InBootloader());
  ASSERT_EQ(Authorize(), 0);
  EXPECT_EQ(Write(FMT_ENTER_BOOTLOADER), 0);
  EXPECT_TRUE(WaitUntil([&] { return sensor_->InBootloader(); }));
}

TEST_F(SimSensorTest, GarbageAndBadChecksumsGetNoAnswer) {
  std::vector<std::uint8_t> bad = Request(FMT_GET_SENSOR_TYPE);
  // Flipping the low bit of the checksum byte spoils the frame while keeping its length.
  bad.back() ^= 0x01;
  const std::vector<std::uint8_t> good = Request(FMT_GET_SERIAL_ID);
  // Noise, a start byte with an unknown fmt, a well-made frame for the non-code 0xFF, a frame with
  // a bad checksum, and a good one.
  std::vector<std::uint8_t> stream;
  for (const int b : {0x00, 0x31, 0x31, 0xEE}) stream.push_back(static_cast<std::uint8_t>(b));
  for (const std::uint8_t b : Request(0xFF)) stream.push_back(b);
  for (const std::uint8_t b : bad) stream.push_back(b);
  for (const std::uint8_t b : good) stream.push_back(b);
  ASSERT_TRUE(client_->Send(stream));
  // Only the good frame is answered, so the 8 bytes back must be its serial answer.
  EXPECT_EQ(client_->Receive(8, kAnswerWait), Answer(FMT_GET_SERIAL_ID, {0x4D, 0x3C, 0x2B, 0x1A}));
  const std::vector<LoggedFrame> log = sensor_->FrameLog();
  ASSERT_EQ(log.size(), 2U);
  // Of the junk, only the bad-checksum frame is logged, unanswered; the noise and the 0xFF frame
  // leave no log entry.
  EXPECT_EQ(log[0].bytes, bad);
  EXPECT_FALSE(log[0].answered);
  EXPECT_TRUE(log[1].answered);
}

TEST(SimSensorLink, PublishesReplacesAndRemovesTheLink) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string portDir = dir.path() + "/ports";  // created on start
  fs::create_directories(portDir);
  // A dangling link under the port name must be replaced on start.
  fs::create_symlink("/nonexistent/pts/99", portDir + "/COM3");  // left over by a crashed run
  SimOptions options;
  options.portDir = portDir;
  options.portNumber = 3;
  SimSensor sensor(options);
  std::string error;
  ASSERT_TRUE(sensor.Start(&error)) << error;
  EXPECT_EQ(sensor.LinkPath(), portDir + "/COM3");
  // The link points at the pseudo-terminal the sensor opened.
  EXPECT_EQ(fs::read_symlink(portDir + "/COM3").string(), sensor.DevicePath());
  {
    PtyClient client(sensor.LinkPath());
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.SetSpeed(19200));
  }  // the host closing its side does not disturb the sensor
  PtyClient client(sensor.LinkPath());
  ASSERT_TRUE(client.SetSpeed(19200));
  ASSERT_TRUE(client.Send(Request(FMT_GET_SENSOR_TYPE)));
  // A second client on the same link still gets its answer.
  EXPECT_EQ(client.Receive(5, 3s), Answer(FMT_GET_SENSOR_TYPE, {2}));
  sensor.Stop();
  // Stop removes the link it published.
  EXPECT_FALSE(fs::exists(fs::symlink_status(portDir + "/COM3")));

  // A name that is not a link is never replaced.
  { std::ofstream(portDir + "/COM3") << "keep"; }
  // With a regular file in the way, Start fails, reports an error and leaves the file as it was.
  EXPECT_FALSE(sensor.Start(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_regular_file(portDir + "/COM3"));
}

}  // namespace
}  // namespace naru::sim
