// An adapter pulled and plugged back as the system tells it (udev's remove and add events, sent by
// umockdev), with the simulated sensor behind the mocked FTDI's tty. Runs under umockdev's preload.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "link/platform/SerialEvents.h"
#include "tests/adapters/SensorBehindAdapter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Wait.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::RecordingReceiver;

class AdapterUnplug : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NARU_PORT_DIR");  // the fixed table of /dev names: COM1 is /dev/ttyUSB0
    ASSERT_NO_FATAL_FAILURE(adapter_.Start());
    watch_ = WatchSerialEvents();
    ASSERT_NE(watch_, nullptr);
  }
  void TearDown() override {
    link_.StopInitThread();
    link_.WaitForOperations();
  }

  /// Waits for `count` events of `kind` on the watch (as the window's socket notifier or
  /// naructl's poll would), hands all that came to the link in one batch and returns them.
  std::vector<SerialEvent> DeliverEvents(SerialEvent::Kind kind, std::size_t count) {
    std::vector<SerialEvent> events;
    const auto enough = [&] {
      return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                    [kind](const SerialEvent& e) { return e.kind == kind; })) >= count;
    };
    while (!enough()) {
      pollfd pfd{watch_->fd(), POLLIN, 0};
      if (::poll(&pfd, 1, 10'000) <= 0) break;
      for (SerialEvent& event : watch_->Drain()) events.push_back(std::move(event));
    }
    link_.OnSerialEvents(events);
    return events;
  }

  /// The first lines of the trace, for a failure message.
  std::string TraceStart() const {
    std::string text;
    const std::vector<std::string> lines = trace_.Lines();
    for (std::size_t i = 0; i < lines.size() && i < 30; ++i) text += lines[i];
    return text;
  }

  void StartAndFindOnCom1() {
    adapter_.ConnectSensorTo("/dev/ttyUSB0");
    link_.StartInitThread(receiver_);
    ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Found)) << TraceStart();
    ASSERT_TRUE(receiver_->WaitFor(OP_INIT_DATA, PHASE_DONE));
    ASSERT_EQ(receiver_->LinkStates().back(), (RecordingReceiver::LinkEvent{LinkState::Found, "COM1"}));
  }

  test::SensorBehindAdapter adapter_;
  std::unique_ptr<SerialEventWatch> watch_;
  test::TraceCapture trace_;
  std::shared_ptr<RecordingReceiver> receiver_ = std::make_shared<RecordingReceiver>();
  SensorLink link_;
};

// The sensor still answers through the mocked tty, so neither a hang-up nor failed refreshes can
// make it lost: only the removal event does.
TEST_F(AdapterUnplug, ARemoveEventMakesTheSensorLostWithoutAFailedRefresh) {
  StartAndFindOnCom1();
  const auto removed = std::chrono::steady_clock::now();
  adapter_.SendFtdiRemoveEvent();
  const std::vector<SerialEvent> events = DeliverEvents(SerialEvent::Kind::Removed, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SerialEvent::Kind::Removed);
  EXPECT_EQ(events[0].device, "/dev/ttyUSB0");
  EXPECT_EQ(events[0].byPath, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");

  ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Lost));
  test::Measured("remove event to Lost", removed);
  EXPECT_EQ(link_.FailedRefreshes(), 0);
  EXPECT_TRUE(trace_.Has("The device of COM1 (/dev/ttyUSB0) was removed \r\n"));
  const auto states = receiver_->LinkStates();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[2], (RecordingReceiver::LinkEvent{LinkState::Lost, "COM1"}));
}

// Events about other devices change nothing: the sensor stays found and refreshed.
TEST_F(AdapterUnplug, EventsOfOtherPortsLeaveTheSensorAlone) {
  StartAndFindOnCom1();
  adapter_.SendEvent("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1/tty/ttyUSB1", "remove");
  ASSERT_EQ(DeliverEvents(SerialEvent::Kind::Removed, 1).size(), 1u);
  const int refreshes = receiver_->Count(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE);
  ASSERT_TRUE(receiver_->WaitFor(OP_LOAD_WORKING_PARAMETERS, PHASE_DONE, refreshes + 1));
  EXPECT_FALSE(link_.sensor.PortGone());
  const auto states = receiver_->LinkStates();
  EXPECT_EQ(std::count_if(states.begin(), states.end(), [](const auto& e) { return e.first == LinkState::Lost; }), 0);
}

// Pulled, then plugged into another socket, where it becomes ttyUSB4 beside a CH340 that took
// ttyUSB3: the adapter is known by its serial number and its port scanned first.
TEST_F(AdapterUnplug, TheSameAdapterBackUnderAnotherNameIsScannedFirstAndFound) {
  StartAndFindOnCom1();
  adapter_.PullFtdi();
  ASSERT_EQ(DeliverEvents(SerialEvent::Kind::Removed, 1).size(), 1u);
  ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Lost));

  const auto pluggedIn = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(adapter_.PlugFtdiBack());
  const std::vector<SerialEvent> events = DeliverEvents(SerialEvent::Kind::Added, 2);
  std::vector<SerialEvent> added;
  std::copy_if(events.begin(), events.end(), std::back_inserter(added),
               [](const SerialEvent& e) { return e.kind == SerialEvent::Kind::Added; });
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].device, "/dev/ttyUSB3");
  EXPECT_EQ(added[1], (SerialEvent{SerialEvent::Kind::Added, "/dev/ttyUSB4", "A50285BI",
                                   "/dev/serial/by-path/pci-0000:00:14.0-usb-0:6:1.0-port0"}));

  ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Found, 2));
  test::Measured("add events to Found", pluggedIn);
  EXPECT_EQ(receiver_->LinkStates().back(), (RecordingReceiver::LinkEvent{LinkState::Found, "COM5"}));
  // However the loss, the plug-in and the scans interleave, the FTDI's new port leads.
  const std::vector<std::string> lines = trace_.Lines();
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.starts_with("Ports scanned first: "); });
  ASSERT_NE(first, lines.end());
  EXPECT_TRUE(first->starts_with("Ports scanned first: COM5")) << *first;
}

// naructl serving a port of a batch: the adapter pulled while an exchange waits for a silenced
// answer ends that port's run at once, its line naming the removal, rather than after the
// exchange's retries and a search of the line that can no longer answer.
TEST_F(AdapterUnplug, NaructlEndsABatchPortAtOnceWhenItsAdapterIsPulled) {
  adapter_.ConnectSensorTo("/dev/ttyUSB0");
  // 0x1A: the firmware version, asked for by info after the sensor was found.
  ASSERT_TRUE(adapter_.SimCommand("fault silence 26 1000"));
  test::TempDir traceDir;
  const std::string traceFile = traceDir / "trace";
  test::ChildProcess naructl({NARUCTL_PATH, "info", "--ports", "COM1", "--json", "--timeout-ms", "60000"},
                             {"NARU_TRACE=" + traceFile});
  ASSERT_TRUE(naructl.started());
  const auto traced = [&](const char* text) {
    std::ifstream in(traceFile);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
  };
  ASSERT_TRUE(test::WaitUntil([&] { return traced("ReadData fmt = 0x1a"); }, 60s)) << naructl.err;

  const auto removed = std::chrono::steady_clock::now();
  adapter_.SendFtdiRemoveEvent();
  ASSERT_TRUE(naructl.Wait(60s));
  test::Measured("remove event to the end of naructl's batch", removed);
  const std::vector<std::string> lines = test::ChildProcess::Lines(naructl.out);
  ASSERT_EQ(lines.size(), 2u) << naructl.out << naructl.err;
  EXPECT_TRUE(lines[0].starts_with(R"({"port":"COM1","serial":"1A2B3C4D","result":"failed","error":")")) << lines[0];
  EXPECT_NE(lines[0].find("the device of COM1 (/dev/ttyUSB0) was removed"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("failed":1)"), std::string::npos) << lines[1];
  EXPECT_NE(naructl.exitCode(), 0);
}

}  // namespace
}  // namespace naru
