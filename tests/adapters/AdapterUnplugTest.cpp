// An adapter pulled and plugged back as the system tells it (udev's remove and add events, sent by
// umockdev), with the simulated sensor behind the mocked FTDI's tty. Runs under umockdev's preload.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "link/platform/SerialEvents.h"
#include "tests/adapters/MockedAdapters.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyRelay.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Wait.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using test::RecordingReceiver;

constexpr const char* kFtdiTty = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0";
constexpr const char* kFtdiUsb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";

/// The FTDI adapter back in another USB socket as ttyUSB4 (COM5), after a CH340 that took ttyUSB3
/// (COM4): a scan in port order would reach the CH340 first.
constexpr const char* kPluggedBack =
    R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/ttyUSB3/tty/ttyUSB3
N: ttyUSB3
E: DEVNAME=/dev/ttyUSB3
E: SUBSYSTEM=tty
E: MAJOR=188
E: MINOR=3
E: DEVLINKS=/dev/serial/by-path/pci-0000:00:14.0-usb-0:7:1.0-port0
A: dev=188:3

P: /devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/ttyUSB3
E: SUBSYSTEM=usb-serial
E: DRIVER=ch341-uart
L: driver=../../../../../../bus/usb-serial/drivers/ch341-uart

P: /devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface

P: /devices/pci0000:00/0000:00:14.0/usb1/1-7
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=1a86
A: idProduct=7523
A: product=USB Serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0/ttyUSB4/tty/ttyUSB4
N: ttyUSB4
E: DEVNAME=/dev/ttyUSB4
E: SUBSYSTEM=tty
E: MAJOR=188
E: MINOR=4
E: DEVLINKS=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 /dev/serial/by-path/pci-0000:00:14.0-usb-0:6:1.0-port0
A: dev=188:4

P: /devices/pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0/ttyUSB4
E: SUBSYSTEM=usb-serial
E: DRIVER=ftdi_sio
L: driver=../../../../../../bus/usb-serial/drivers/ftdi_sio
A: latency_timer=1

P: /devices/pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio
L: driver=../../../../../bus/usb/drivers/ftdi_sio

P: /devices/pci0000:00/0000:00:14.0/usb1/1-6
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
A: idVendor=0403
A: idProduct=6001
A: manufacturer=FTDI
A: product=FT232R USB UART
A: serial=A50285BI
)";

class AdapterUnplug : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
    ::unsetenv("NARU_PORT_DIR");  // the fixed table of /dev names: COM1 is /dev/ttyUSB0
    ASSERT_TRUE(machine_.loaded()) << machine_.error();
    watch_ = WatchSerialEvents();
    ASSERT_NE(watch_, nullptr);
    ASSERT_TRUE(sensor_.started());
    ASSERT_TRUE(test::WaitUntil([this] { return std::filesystem::exists(simLink_); }, 10s)) << sensor_.err;
  }
  void TearDown() override {
    link_.StopInitThread();
    link_.WaitForOperations();
  }

  /// The simulated sensor behind the mocked tty `device` from now on.
  void ConnectSensorTo(const char* device) {
    relay_.reset();
    ASSERT_TRUE(machine_.PassIoctlsThrough(device));
    const int master = umockdev_testbed_get_dev_fd(machine_.testbed(), device);
    ASSERT_GE(master, 0) << device;
    relay_ = std::make_unique<test::PtyRelay>(master, simLink_);
    ASSERT_TRUE(relay_->ok());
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

  /// Says how long the step since `since` took (a figure for the record, not a limit).
  void Measured(const char* step, std::chrono::steady_clock::time_point since) {
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
    std::printf("[ measured ] %s: %.1f ms\n", step, ms);
    RecordProperty(step, std::to_string(ms));
  }

  /// The first lines of the trace, for a failure message.
  std::string TraceStart() const {
    std::string text;
    const std::vector<std::string> lines = trace_.Lines();
    for (std::size_t i = 0; i < lines.size() && i < 30; ++i) text += lines[i];
    return text;
  }

  void StartAndFindOnCom1() {
    ConnectSensorTo("/dev/ttyUSB0");
    link_.StartInitThread(receiver_);
    ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Found)) << TraceStart();
    ASSERT_TRUE(receiver_->WaitFor(OP_INIT_DATA, PHASE_DONE));
    ASSERT_EQ(receiver_->LinkStates().back(), (RecordingReceiver::LinkEvent{LinkState::Found, "COM1"}));
  }

  test::MockedAdapters machine_;
  test::TempDir simDir_;
  const std::string simLink_ = simDir_.path() + "/COM1";
  // The simulated sensor in a process of its own, outside umockdev's preload, which would take
  // over the ioctls on its pseudo-terminal.
  test::ChildProcess sensor_{{NARU_SIM_PATH, "--port-dir", simDir_.path(), "--port", "1", "--baud", "19200"},
                             {"LD_PRELOAD"}};
  std::unique_ptr<test::PtyRelay> relay_;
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
  umockdev_testbed_uevent(machine_.testbed(), kFtdiTty, "remove");
  const std::vector<SerialEvent> events = DeliverEvents(SerialEvent::Kind::Removed, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, SerialEvent::Kind::Removed);
  EXPECT_EQ(events[0].device, "/dev/ttyUSB0");
  EXPECT_EQ(events[0].byPath, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");

  ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Lost));
  Measured("remove event to Lost", removed);
  EXPECT_EQ(link_.FailedRefreshes(), 0);
  EXPECT_TRUE(trace_.Has("The device of COM1 (/dev/ttyUSB0) was removed \r\n"));
  const auto states = receiver_->LinkStates();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[2], (RecordingReceiver::LinkEvent{LinkState::Lost, "COM1"}));
}

// Events about other devices change nothing: the sensor stays found and refreshed.
TEST_F(AdapterUnplug, EventsOfOtherPortsLeaveTheSensorAlone) {
  StartAndFindOnCom1();
  umockdev_testbed_uevent(machine_.testbed(),
                          "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB1/tty/ttyUSB1", "remove");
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
  relay_.reset();
  umockdev_testbed_uevent(machine_.testbed(), kFtdiTty, "remove");
  umockdev_testbed_remove_device(machine_.testbed(), kFtdiTty);
  umockdev_testbed_remove_device(machine_.testbed(), kFtdiUsb);
  ASSERT_EQ(DeliverEvents(SerialEvent::Kind::Removed, 1).size(), 1u);
  ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Lost));

  const auto pluggedIn = std::chrono::steady_clock::now();
  GError* error = nullptr;
  ASSERT_TRUE(umockdev_testbed_add_from_string(machine_.testbed(), kPluggedBack, &error))
      << (error != nullptr ? error->message : "");
  ConnectSensorTo("/dev/ttyUSB4");
  // The testbed announces each device it adds, in the order given: the CH340, then the FTDI.
  const std::vector<SerialEvent> events = DeliverEvents(SerialEvent::Kind::Added, 2);
  std::vector<SerialEvent> added;
  std::copy_if(events.begin(), events.end(), std::back_inserter(added),
               [](const SerialEvent& e) { return e.kind == SerialEvent::Kind::Added; });
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].device, "/dev/ttyUSB3");
  EXPECT_EQ(added[1], (SerialEvent{SerialEvent::Kind::Added, "/dev/ttyUSB4", "A50285BI",
                                   "/dev/serial/by-path/pci-0000:00:14.0-usb-0:6:1.0-port0"}));

  ASSERT_TRUE(receiver_->WaitForLinkState(LinkState::Found, 2));
  Measured("add events to Found", pluggedIn);
  EXPECT_EQ(receiver_->LinkStates().back(), (RecordingReceiver::LinkEvent{LinkState::Found, "COM5"}));
  // However the loss, the plug-in and the scans interleave, the FTDI's new port leads.
  const std::vector<std::string> lines = trace_.Lines();
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.starts_with("Ports scanned first: "); });
  ASSERT_NE(first, lines.end());
  EXPECT_TRUE(first->starts_with("Ports scanned first: COM5")) << *first;
}

}  // namespace
}  // namespace naru
