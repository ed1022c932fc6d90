// Operations, retries and InitThread against the simulated sensor, checked from the sensor's own
// log of the frames it received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/ProtocolGolden.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/ShortTimeLimits.h"
#include "tests/support/SimulatedTime.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using sim::Fault;
using sim::FaultKind;
using test::RecordingReceiver;

std::vector<int> Fmts(const std::vector<sim::LoggedFrame>& log) {
  std::vector<int> out;
  for (const auto& f : log) out.push_back(f.fmt);
  return out;
}

class OperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sensor.Start(&error)) << error;
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    // The program knows the sensor's password (the user typed it).
    const RecordData sim = sensor.Records();
    link.records.Edit([&sim](RecordData& d) { std::memcpy(d.params.password, sim.params.password, 8); });
    sensor.ClearLog();
    trace.Clear();
  }

  /// Runs an operation on this thread, as an operation thread would.
  int Run(std::uint8_t op) {
    return link.Protocol_FmtHelper(std::make_unique<OperationRequest>(OperationRequest{receiver, op}));
  }

  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  sim::SimSensor sensor{sim::SimOptions{dir.path(), 1, 115200}};
  test::TraceCapture trace;
  std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
  SensorLink link;
};

TEST_F(OperationTest, SaveProfileWritesEveryGroupInOrder) {
  link.records.Edit([](RecordData& d) {
    d.params.fwVersion = {1, 1, 0};
    d.params.output.voltMaxMv = 4500;
    d.params.device.address = 17;
    d.params.calib.pointCount = 2;
    d.params.calib.points[1] = {250, 4000};
    SetFieldText(d.params.prefix, "AT+");
    d.params.device.sensorBaudRate = 115200;
  });
  EXPECT_EQ(Run(OP_SAVE_PROFILE), 1);
  EXPECT_EQ(receiver->Events(),
            (std::vector<RecordingReceiver::Event>{{OP_SAVE_PROFILE, PHASE_STARTED}, {OP_SAVE_PROFILE, PHASE_DONE}}));
  const auto log = sensor.FrameLog();
  EXPECT_EQ(Fmts(log), test::golden::Steps(OP_SAVE_PROFILE));
  for (const auto& f : log) EXPECT_TRUE(f.answered) << int(f.fmt);
  const RecordData mine = link.records.Snapshot();
  const RecordData theirs = sensor.Records();
  EXPECT_EQ(0, std::memcmp(&mine.params.output, &theirs.params.output, sizeof mine.params.output));
  EXPECT_EQ(0, std::memcmp(&mine.params.calib, &theirs.params.calib, sizeof mine.params.calib));
  EXPECT_EQ(0, std::memcmp(mine.params.prefix, theirs.params.prefix, 60));
  EXPECT_EQ(theirs.params.device.address, 17);
}

TEST_F(OperationTest, OldFirmwareSkipsTheLineSpeedStep) {
  link.records.Edit([](RecordData& d) { d.params.fwVersion = {1, 0, 9}; });
  EXPECT_EQ(Run(OP_SAVE_PROFILE), 1);
  auto expected = test::golden::Steps(OP_SAVE_PROFILE);
  expected.pop_back();  // the last step succeeds without sending
  EXPECT_EQ(Fmts(sensor.FrameLog()), expected);
}

TEST_F(OperationTest, WriteStepThatFailsTwiceIsAuthorizedAgainAndSucceeds) {
  ASSERT_EQ(Run(OP_LOAD_PROFILE), 1);  // save what the sensor holds, as a user would
  sensor.ClearLog();
  sensor.InjectFault(sim::MakeFault(sim::FaultKind::Refuse, FMT_SET_OUTPUT_CONFIG, 2));
  EXPECT_EQ(Run(OP_SAVE_PROFILE), 1);
  const auto fmts = Fmts(sensor.FrameLog());
  const std::vector<int> head = {18, 37, 18, 37, 18, 37, 18, 3};
  ASSERT_GE(fmts.size(), head.size());
  EXPECT_EQ(std::vector<int>(fmts.begin(), fmts.begin() + 8), head);
  EXPECT_EQ(fmts.size(), test::golden::Steps(OP_SAVE_PROFILE).size() + 4U);
  EXPECT_TRUE(trace.Has("Protocol_FmtHelper fmt:37 is failured 1\r\n"));
  EXPECT_TRUE(trace.Has("Protocol_FmtHelper fmt:37 is failured 2\r\n"));
  EXPECT_FALSE(trace.Has("Protocol_FmtHelper fmt:37 is failured 3\r\n"));
  EXPECT_EQ(trace.Count("Goto cmd\r\n"), 2);
  EXPECT_EQ(receiver->Count(OP_SAVE_PROFILE, PHASE_DONE), 1);
}

TEST_F(OperationTest, ThirdFailureEndsTheOperation) {
  sensor.InjectFault(sim::MakeFault(sim::FaultKind::Refuse, FMT_SET_ADDRESS, 3));
  EXPECT_EQ(Run(OP_SAVE_PROFILE), 0);
  EXPECT_EQ(Fmts(sensor.FrameLog()), (std::vector<int>{18, 37, 18, 3, 18, 3, 18, 3}));
  EXPECT_EQ(receiver->Events(),
            (std::vector<RecordingReceiver::Event>{{OP_SAVE_PROFILE, PHASE_STARTED}, {OP_SAVE_PROFILE, PHASE_FAILED}}));
  EXPECT_TRUE(trace.Has("Protocol_FmtHelper fmt:3 is failured 3\r\n"));
}

TEST_F(OperationTest, ReadStepIsRetriedWithoutAuthorization) {
  sensor.InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_DEVICE_CONFIG, 2));
  EXPECT_EQ(Run(OP_LOAD_PROFILE), 1);
  const auto fmts = Fmts(sensor.FrameLog());
  EXPECT_EQ(std::vector<int>(fmts.begin(), fmts.begin() + 5), (std::vector<int>{2, 5, 5, 5, 30}));
  EXPECT_EQ(std::count(fmts.begin(), fmts.end(), 18), 0);
  // The loaded profile is the sensor's.
  const RecordData mine = link.records.Snapshot();
  const RecordData theirs = sensor.Records();
  EXPECT_EQ(0, std::memcmp(&mine.params.device, &theirs.params.device, sizeof mine.params.device));
  EXPECT_EQ(0, std::memcmp(&mine.params.calib, &theirs.params.calib, sizeof mine.params.calib));
  EXPECT_EQ(mine.sensorType, theirs.sensorType);
}

TEST_F(OperationTest, FailedRefreshIsNotRetriedAndStillDone) {
  sensor.InjectFault(sim::MakeFault(sim::FaultKind::Silence, FMT_GET_WORKING_PARAMETERS, 1));
  EXPECT_EQ(Run(OP_LOAD_WORKING_PARAMETERS), 1);
  EXPECT_EQ(Fmts(sensor.FrameLog()), (std::vector<int>{35}));
  EXPECT_EQ(receiver->Events(), (std::vector<RecordingReceiver::Event>{{6, PHASE_STARTED}, {6, PHASE_DONE}}));
  EXPECT_TRUE(trace.Has("Protocol_FmtHelper thread is failured...\r\n"));
  EXPECT_FALSE(trace.Has("Goto cmd\r\n"));
}

TEST_F(OperationTest, SensorUnpluggedDuringAnOperationFailsIt) {
  // The sensor stops answering after the first steps of the load and its device goes away. The
  // silence holds the load at its fourth step however fast the first three went, so the device
  // is always gone while the operation still runs.
  ASSERT_TRUE(sensor.WaitForFrames(0, 1s));
  sim::Fault silence = sim::MakeFault(sim::FaultKind::Silence, -1, 1 << 30);
  silence.skip = 3;
  sensor.InjectFault(silence);
  std::thread unplug([this] {
    sensor.WaitForFrames(3, 10s);
    sensor.Stop();
  });
  EXPECT_EQ(Run(OP_LOAD_PROFILE), 0);
  unplug.join();
  EXPECT_EQ(receiver->Events(),
            (std::vector<RecordingReceiver::Event>{{OP_LOAD_PROFILE, PHASE_STARTED}, {OP_LOAD_PROFILE, PHASE_FAILED}}));
}

// The sensor's device hangs up while an exchange waits for its answer (the simulated sensor is
// silent, then its pseudo-terminal closes). The wait ends on the hang-up, not on its time limit
// (a minute here), and the port counts as gone: later exchanges fail without touching the line,
// and the refresh thread is told at once.
TEST_F(OperationTest, AHangUpDuringAnExchangeEndsItAndTheDeviceIsGone) {
  SensorTimeLimits slow;
  slow.readTransaction = {0, 0, 60'000, 10, 100};
  link.sensor.SetTimeLimits(slow);
  sensor.InjectFault(sim::MakeFault(FaultKind::Silence, -1, 1 << 30));
  std::thread unplug([this] {
    sensor.WaitForFrames(1, 10s);  // the request is on the line: the exchange waits for the answer
    sensor.Stop();
  });
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_WORKING_PARAMETERS, DIR_READ), 0);
  unplug.join();
  EXPECT_TRUE(link.sensor.PortGone());
  EXPECT_FALSE(link.sensor.IsOpen());
  EXPECT_TRUE(trace.Has("The device of COM1 hung up \r\n"));
  trace.Clear();
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_WORKING_PARAMETERS, DIR_READ), 0);
  EXPECT_TRUE(trace.Has("COM Port is not OPEN \r\n"));
  // A port opened again is no longer gone.
  sensor.ClearFaults();
  link.sensor.SetTimeLimits(SensorTimeLimits{});
  ASSERT_TRUE(sensor.Start());
  ASSERT_EQ(link.sensor.ScanPorts(), 1);
  EXPECT_FALSE(link.sensor.PortGone());
}

TEST_F(OperationTest, UnknownOperationOnlyStarts) {
  EXPECT_EQ(Run(9), 0);
  EXPECT_EQ(receiver->Events(), (std::vector<RecordingReceiver::Event>{{9, PHASE_STARTED}}));
  EXPECT_TRUE(sensor.FrameLog().empty());
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"Protocol_FmtHelper thread is running ... \r\n"});
}

TEST_F(OperationTest, ConcurrentReadsNeverInterleaveOnTheLine) {
  constexpr int kEach = 25;
  std::atomic<int> ok{0};
  auto reader = [&](std::uint8_t fmt) {
    for (int i = 0; i < kEach; ++i) ok += link.Protocol_Request_Data(fmt, DIR_READ);
  };
  std::thread a(reader, FMT_GET_WORKING_PARAMETERS), b(reader, FMT_GET_CALIB_TABLE);
  a.join();
  b.join();
  EXPECT_EQ(ok.load(), 2 * kEach);
  const auto log = sensor.FrameLog();
  ASSERT_EQ(log.size(), 2U * kEach);
  for (const auto& f : log) {
    EXPECT_TRUE(f.answered);
    EXPECT_EQ(f.bytes.size(), 4U) << "a read request is exactly four bytes";
  }
}

TEST_F(OperationTest, OperationThreadsNotifyAndAreTracked) {
  link.StartOperation(receiver, OP_SET_FULL);
  link.StartOperation(receiver, OP_SET_EMPTY);
  link.WaitForOperations();
  EXPECT_EQ(link.RunningOperations(), 0);
  EXPECT_EQ(receiver->Count(OP_SET_FULL, PHASE_DONE), 1);
  EXPECT_EQ(receiver->Count(OP_SET_EMPTY, PHASE_DONE), 1);
}

class InitThreadTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  test::TraceCapture trace;
  std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
  SensorLink link;
};

TEST_F(InitThreadTest, ScansUntilASensorAppearsThenLoadsAndRefreshes) {
  link.StartInitThread(receiver);
  // Nothing is there: the scan repeats and no operation starts.
  for (int i = 0; i < 200 && trace.Count("No sensor is available \r\n") < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(trace.Count("No sensor is available \r\n"), 2);
  EXPECT_TRUE(receiver->Events().empty());

  sim::SimSensor sensor{sim::SimOptions{dir.path(), 4, 38400}};
  ASSERT_TRUE(sensor.Start());
  ASSERT_TRUE(receiver->WaitFor(OP_INIT_DATA, PHASE_DONE));
  ASSERT_TRUE(receiver->WaitFor(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE, 2));
  link.StopInitThread();
  link.WaitForOperations();
  EXPECT_TRUE(trace.Has("Sensor is available \r\n"));
  const RecordData mine = link.records.Snapshot();
  const RecordData theirs = sensor.Records();
  EXPECT_EQ(+mine.params.device.serialId, +theirs.params.device.serialId);
  EXPECT_EQ(0, std::memcmp(mine.hwVersion, theirs.hwVersion, 12));
  EXPECT_EQ(mine.sensorType, theirs.sensorType) << "the discovered type becomes the sensor type";
  EXPECT_EQ(+mine.working.level, +theirs.working.level);
}

TEST_F(InitThreadTest, NoRefreshOnceTheBootloaderIsEntered) {
  sim::SimSensor sensor{sim::SimOptions{dir.path(), 1, 9600}};
  ASSERT_TRUE(sensor.Start());
  link.bootloaderEntered = 1;
  std::atomic<bool> stop{false};
  std::thread init([&] { link.InitThread(receiver, stop); });
  init.join();  // ends by itself: found, operation 0 started, no refresh
  link.WaitForOperations();
  EXPECT_EQ(receiver->Count(OP_INIT_DATA, PHASE_DONE), 1);
  EXPECT_EQ(receiver->Count(OP_LOAD_WORKING_PARAMETERS, PHASE_STARTED), 0);
}

// The refresh period runs on the link's clock: on simulated time the refreshes follow each other
// without a wait, each a whole period after the one before.
TEST_F(InitThreadTest, RefreshesArePacedByTheLinksClock) {
  sim::SimSensor sensor{sim::SimOptions{dir.path(), 1, 9600}};
  ASSERT_TRUE(sensor.Start());
  const auto clock = test::UseSimulatedTime(link);
  const auto start = clock->Now();
  link.StartInitThread(receiver);
  ASSERT_TRUE(receiver->WaitFor(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE, 5));
  link.StopInitThread();
  link.WaitForOperations();
  const int refreshes = receiver->Count(OP_LOAD_WORKING_PARAMETERS, PHASE_STARTED);
  const auto period = std::chrono::milliseconds(SensorLink::kRefreshPeriodMs);
  // A period follows every refresh; the stop may have cut the last one short.
  EXPECT_GE(clock->Now() - start, (refreshes - 1) * period);
  EXPECT_LE(clock->Now() - start, refreshes * period);
}

// A sensor that stops answering is reported lost after a few failed refreshes (an adapter that
// vanishes at once: its device hangs up), its port is closed, and the ports are searched again:
// the sensor that answers next (here on another port, with another serial number) is identified
// and refreshed as at start-up. The unplugged adapter runs on the program's own refresh period;
// the silent sensor, whose refreshes and scans also wait out their time limits, on simulated time
// and the short limits of the tests.
TEST(InitThreadLossTest, ALostSensorIsReportedAndTheOneThatAnswersNextIsTakenUp) {
  struct Case {
    const char* name;
    bool unplug;  ///< the adapter vanishes (its device is gone) or the sensor only goes silent
    bool realTime;
  };
  for (const Case c : {Case{"adapter unplugged", true, true}, Case{"sensor silent", false, false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::PortDirScope scope{dir.path()};
    auto receiver = std::make_shared<RecordingReceiver>();
    SensorLink link;
    if (!c.realTime) {
      test::UseSimulatedTime(link);
      link.sensor.SetTimeLimits(test::kShortTimeLimits);
    }
    auto first = std::make_unique<sim::SimSensor>(sim::SimOptions{dir.path(), 2, 19200});
    first->EditRecords([](RecordData& d) { d.params.device.serialId = 0x11111111; });
    ASSERT_TRUE(first->Start());
    link.StartInitThread(receiver);
    ASSERT_TRUE(receiver->WaitFor(OP_INIT_DATA, PHASE_DONE));
    ASSERT_TRUE(receiver->WaitFor(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE));
    EXPECT_EQ(link.FailedRefreshes(), 0);

    if (c.unplug) first->Stop();
    else first->InjectFault(sim::MakeFault(FaultKind::Silence, -1, 1 << 30));
    ASSERT_TRUE(receiver->WaitForLinkState(LinkState::Lost));
    // The vanished device hangs up, which the first failed refresh sees; silence takes three.
    if (c.unplug) EXPECT_LT(link.FailedRefreshes(), SensorLink::kLostAfterFailedRefreshes);
    else EXPECT_GE(link.FailedRefreshes(), SensorLink::kLostAfterFailedRefreshes);
    // The refresh that failed, which may end after the loss was told, left no fresh reading.
    link.WaitForOperations();
    EXPECT_FALSE(link.LastRefreshFresh());
    if (!c.unplug) {
      // Still silent: the port is scanned again but no sensor is taken up.
      const std::size_t before = first->FrameLog().size();
      ASSERT_TRUE(first->WaitForFrames(before + 2, 10s));
      EXPECT_EQ(receiver->Count(OP_INIT_DATA, PHASE_DONE), 1);
    }

    sim::SimSensor second{sim::SimOptions{dir.path(), 5, 9600}};
    second.EditRecords([](RecordData& d) { d.params.device.serialId = 0x22222222; });
    if (c.unplug) ASSERT_TRUE(second.Start());
    else first->ClearFaults();  // the same sensor answers again on the same port
    ASSERT_TRUE(receiver->WaitFor(OP_INIT_DATA, PHASE_DONE, 2));
    const int refreshes = receiver->Count(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE);
    ASSERT_TRUE(receiver->WaitFor(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE, refreshes + 1));
    link.StopInitThread();
    link.WaitForOperations();

    const auto states = receiver->LinkStates();
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[0], (RecordingReceiver::LinkEvent{LinkState::Searching, ""}));
    EXPECT_EQ(states[1], (RecordingReceiver::LinkEvent{LinkState::Found, "COM2"}));
    EXPECT_EQ(states[2], (RecordingReceiver::LinkEvent{LinkState::Lost, "COM2"}));
    EXPECT_EQ(states.back(), (RecordingReceiver::LinkEvent{LinkState::Found, c.unplug ? "COM5" : "COM2"}));
    EXPECT_EQ(+link.records.Snapshot().params.device.serialId, c.unplug ? 0x22222222u : 0x11111111u);
    EXPECT_EQ(link.FailedRefreshes(), 0);
    EXPECT_TRUE(link.LastRefreshFresh());
  }
}

}  // namespace
}  // namespace naru
