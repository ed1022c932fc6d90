// Saves through the adapters that real RS-485 lines use, modelled by the simulated sensor on a
// pseudo-terminal: one that echoes every byte sent, one that loses the first byte of every answer,
// both at once, and one that holds bytes back behind a latency timer read from a file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "link/WriteOutcome.h"
#include "sim/SimSensor.h"
#include "tests/support/ProtocolGolden.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/ShortTimeLimits.h"
#include "tests/support/TempDir.h"

namespace naru {
namespace {

using test::RecordingReceiver;

class AdapterTest : public ::testing::Test {
 protected:
  /// Starts the sensor behind `adapter` and finds it.
  void Start(const sim::AdapterOptions& adapter) {
    sim::SimOptions options{dir.path(), 1, 19200};
    options.adapter = adapter;
    sensor = std::make_unique<sim::SimSensor>(options);
    std::string error;
    ASSERT_TRUE(sensor->Start(&error)) << error;
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
  }

  /// A save of settings that differ from the sensor's in every saved group (but the line speed);
  /// true when every group was written and the sensor now holds them.
  ::testing::AssertionResult SaveChangesEverything(std::uint8_t flip) {
    link.records.Edit([&](RecordData& d) {
      d = sensor->Records();
      for (const test::golden::FmtRow& row : test::golden::SavedGroups()) {
        if (row.writeFmt == FMT_SET_BAUD_RATE) continue;
        auto* field = reinterpret_cast<std::uint8_t*>(&d.params) + row.offset;
        for (std::uint16_t i = 0; i < row.length; ++i) field[i] = static_cast<std::uint8_t>(field[i] ^ flip);
      }
      d.params.calib.pointCount = 7;
    });
    const RecordData wanted = link.records.Snapshot();
    auto receiver = std::make_shared<RecordingReceiver>();
    const int done =
        link.Protocol_FmtHelper(std::make_unique<OperationRequest>(OperationRequest{receiver, OP_SAVE_PROFILE}));
    const auto outcomes = receiver->Outcomes();
    if (done != 1 || outcomes.size() != 1 || !outcomes[0].AllWritten())
      return ::testing::AssertionFailure() << "the save did not write every group";
    const RecordData now = sensor->Records();
    for (const test::golden::FmtRow& row : test::golden::SavedGroups()) {
      const auto* held = reinterpret_cast<const std::uint8_t*>(&now.params) + row.offset;
      const auto* saved = reinterpret_cast<const std::uint8_t*>(&wanted.params) + row.offset;
      if (std::memcmp(held, saved, row.length) != 0)
        return ::testing::AssertionFailure() << "the sensor does not hold fmt " << int{row.writeFmt};
    }
    return ::testing::AssertionSuccess();
  }

  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  std::unique_ptr<sim::SimSensor> sensor;
  SensorLink link;
};

TEST_F(AdapterTest, ASaveWorksThroughEveryAdapter) {
  const std::string latencyFile = dir.File("latency_timer");
  std::ofstream(latencyFile) << "2\n";
  const struct Case {
    const char* name;
    sim::AdapterOptions adapter;
    LineEcho learned;
  } cases[] = {
      {"echo", {0, {}, true, 0}, LineEcho::Echoes},
      {"first answer byte lost", {0, {}, false, 1}, LineEcho::Quiet},
      {"echo and first answer byte lost", {0, {}, true, 1}, LineEcho::Echoes},
      {"latency timer from a file, echo", {16, latencyFile, true, 0}, LineEcho::Echoes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.adapter);
    EXPECT_TRUE(SaveChangesEverything(0x5A));
    EXPECT_EQ(link.sensor.port().echo(), c.learned);
    link.sensor.ClosePort();
    sensor.reset();
  }
}

// The echo is learned, but never assumed: when the line stops echoing (another adapter, a switch
// turned), the next exchanges find their answers all the same.
TEST_F(AdapterTest, ALineThatStopsEchoingStillWorks) {
  Start({0, {}, true, 0});
  ASSERT_TRUE(SaveChangesEverything(0x11));
  ASSERT_EQ(link.sensor.port().echo(), LineEcho::Echoes);
  sensor->SetAdapter({});
  EXPECT_TRUE(SaveChangesEverything(0x22));
  EXPECT_EQ(link.sensor.port().echo(), LineEcho::Quiet);
  sensor->SetAdapter({0, {}, true, 0});
  EXPECT_TRUE(SaveChangesEverything(0x33));
  EXPECT_EQ(link.sensor.port().echo(), LineEcho::Echoes);
}

// A one-byte write of 0 looks on the line exactly like its own accepting answer. With the sensor
// silent, the echo is all that comes back: it must never count as the sensor's yes.
TEST_F(AdapterTest, TheEchoOfAWriteIsNeverTakenForItsAnswer) {
  Start({0, {}, true, 0});
  link.sensor.SetTimeLimits(test::kShortTimeLimits);
  const std::uint8_t value = 0;
  for (const bool echoKnown : {true, false}) {
    SCOPED_TRACE(echoKnown ? "echo known" : "echo not yet known");
    if (!echoKnown) {
      ASSERT_EQ(link.sensor.OpenPort("COM1"), 1);  // a port just opened knows nothing of its line
      ASSERT_NE(link.sensor.port().SetSettings("19200,n,8,1"), 0);
    }
    ASSERT_EQ(link.sensor.port().echo(), echoKnown ? LineEcho::Echoes : LineEcho::Unknown);
    sensor->InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_SET_FILTER_TIME));
    std::uint8_t status = 0xEE;
    EXPECT_EQ(link.sensor.Write(FMT_SET_FILTER_TIME, &value, 1, &status), WriteAnswer::NoAnswer);
    // With the sensor answering (after an authorization), the same write is accepted behind its echo.
    link.records.Edit([&](RecordData& d) { d = sensor->Records(); });
    ASSERT_EQ(link.Protocol_Request_Write(FMT_AUTHORIZE), WriteAnswer::Accepted);
    EXPECT_EQ(link.sensor.Write(FMT_SET_FILTER_TIME, &value, 1, &status), WriteAnswer::Accepted);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace naru
