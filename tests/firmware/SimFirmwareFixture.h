#pragma once
// A sensor link talking to a simulated sensor on a pseudo-terminal published as COM1.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/Wait.h"

namespace naru::test {

class SimFirmwareFixture : public ::testing::Test {
 protected:
  explicit SimFirmwareFixture(sim::SimOptions options = {}) : options_(std::move(options)) {}

  void SetUp() override {
    options_.portDir = dir.path();
    options_.portNumber = 1;
    sim = std::make_unique<sim::SimSensor>(options_);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    sim->ClearLog();
    trace.Clear();
  }

  /// Waits until the simulated sensor is (or is no longer) in its bootloader. It switches right
  /// after its answer has gone out, so the host may see the answer first.
  [[nodiscard]] bool SimInBootloader(bool expected) const {
    return WaitUntil([&] { return sim->InBootloader() == expected; }, std::chrono::seconds(10));
  }

  /// Switches the sensor to its bootloader the way the update does.
  void EnterBootloader() {
    ASSERT_EQ(link.sensor.InitFwMode(link.bootloaderEntered), 1);
    ASSERT_TRUE(SimInBootloader(true));
    sim->Bootloader().ClearLog();
    trace.Clear();
  }

  /// The trace lines without the transaction lines of the link ("Thread 0x... - ReadData ...").
  std::vector<std::string> TraceWithoutTransactions() const {
    std::vector<std::string> lines;
    for (const auto& line : trace.Lines())
      if (line.rfind("Thread 0x", 0) != 0) lines.push_back(line);
    return lines;
  }

 public:  // case tables of the tests reach the sensor and the link
  TempDir dir;
  PortDirScope scope{dir.path()};
  TraceCapture trace;
  SensorLink link;
  sim::SimOptions options_;
  std::unique_ptr<sim::SimSensor> sim;
};

}  // namespace naru::test
