#pragma once
// The mocked machine with the simulated sensor behind the FTDI adapter's tty, and the FTDI pulled
// and plugged back into another USB socket, as udev's remove and add events tell it. For tests run
// under umockdev's preload (umockdev-wrapper).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "link/platform/UdevLock.h"
#include "tests/adapters/MockedAdapters.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyRelay.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace naru::test {

inline constexpr const char* kFtdiTty = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0";
inline constexpr const char* kFtdiUsb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";

/// The FTDI adapter back in another USB socket as ttyUSB4 (COM5), after a CH340 that took ttyUSB3
/// (COM4): a scan in port order would reach the CH340 first.
inline std::string PluggedBack() { return Ch340(7, 3).Record() + Ftdi(6, 4, "1").Record(); }

/// Says how long the step since `since` took (a figure for the record, not a limit).
inline void Measured(const char* step, std::chrono::steady_clock::time_point since) {
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
  std::printf("[ measured ] %s: %.1f ms\n", step, ms);
  ::testing::Test::RecordProperty(step, std::to_string(ms));
}

class SensorBehindAdapter {
 public:
  /// Fails the test unless the machine is mocked and the simulated sensor runs.
  void Start() {
    using namespace std::chrono_literals;
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
    ASSERT_TRUE(machine_.loaded()) << machine_.error();
    ASSERT_TRUE(sensor_.started());
    ASSERT_TRUE(WaitUntil([this] { return std::filesystem::exists(simLink_); }, 10s)) << sensor_.err;
  }

  /// The simulated sensor behind the mocked tty `device` from now on.
  void ConnectSensorTo(const char* device) {
    relay_.reset();
    ASSERT_TRUE(machine_.PassIoctlsThrough(device));
    const int master = umockdev_testbed_get_dev_fd(machine_.testbed(), device);
    ASSERT_GE(master, 0) << device;
    relay_ = std::make_unique<PtyRelay>(master, simLink_);
    ASSERT_TRUE(relay_->ok());
  }

  /// Sends udev's `action` event for the device at `sysPath`.
  /// The testbed's event sender and its device changes call libudev on this thread, and under the
  /// preload libudev's fstatfs goes through unlocked static buffers: a look at the ports on the
  /// link's thread at the same moment made an add event go unsent. So every such call here holds
  /// the lock that the link's libudev users hold.
  void SendEvent(const char* sysPath, const char* action) {
    const std::lock_guard guard(udev_detail::UdevLock());
    umockdev_testbed_uevent(machine_.testbed(), sysPath, action);
  }

  /// The FTDI's remove event, as udev sends it when the adapter is pulled; its tty stays.
  void SendFtdiRemoveEvent() { SendEvent(kFtdiTty, "remove"); }

  /// The FTDI's remove event sent and its devices gone, the sensor still behind the open line.
  /// Call it while no other thread of the test looks at /dev (the window thread is the caller's;
  /// the link refreshes on its open line until it hears the event): umockdev's stat of a device
  /// node that is removed meanwhile aborts the process.
  void RemoveFtdi() {
    SendFtdiRemoveEvent();
    const std::lock_guard guard(udev_detail::UdevLock());
    umockdev_testbed_remove_device(machine_.testbed(), kFtdiTty);
    umockdev_testbed_remove_device(machine_.testbed(), kFtdiUsb);
  }

  /// The FTDI pulled: its devices gone as RemoveFtdi says, and the sensor cut off.
  void PullFtdi() {
    RemoveFtdi();
    relay_.reset();
  }

  /// The FTDI plugged back (PluggedBack), with the sensor behind its new tty. The testbed sends an
  /// add event for each device, in order: the CH340's tty, then the FTDI's.
  void PlugFtdiBack() {
    GError* error = nullptr;
    bool added = false;
    {
      const std::lock_guard guard(udev_detail::UdevLock());
      added = umockdev_testbed_add_from_string(machine_.testbed(), PluggedBack().c_str(), &error) != 0;
    }
    ASSERT_TRUE(added) << (error != nullptr ? error->message : "");
    ConnectSensorTo("/dev/ttyUSB4");
  }

  /// Gives the simulated sensor a command on its standard input ("fault silence 26 100").
  bool SimCommand(const std::string& line) { return sensor_.WriteLine(line); }

  [[nodiscard]] MockedAdapters& machine() noexcept { return machine_; }

 private:
  MockedAdapters machine_;
  TempDir simDir_;
  const std::string simLink_ = simDir_.path() + "/COM1";
  // The simulated sensor in a process of its own, outside umockdev's preload, which would take
  // over the ioctls on its pseudo-terminal.
  ChildProcess sensor_{{NARU_SIM_PATH, "--port-dir", simDir_.path(), "--port", "1", "--baud", "19200"},
                       {"LD_PRELOAD"},
                       ChildProcess::Input::Pipe};
  std::unique_ptr<PtyRelay> relay_;
};

}  // namespace naru::test
