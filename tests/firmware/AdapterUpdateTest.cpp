// Firmware updates through the adapters of real RS-485 lines, modelled by the simulated sensor:
// every byte sent echoed back ahead of the bootloader's acknowledgements, the first byte of every
// application answer lost, and a latency timer holding the acknowledgements back.
#include <gtest/gtest.h>

#include <fstream>

#include "firmware/core/UpgradeWorker.h"
#include "link/SensorLink.h"
#include "sim/SimSensor.h"
#include "tests/support/FirmwareTestSupport.h"
#include "tests/support/TempDir.h"

namespace naru {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AdapterUpdateTest, AnUpdateWorksThroughEveryAdapter) {
  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  const std::string file = dir.File("firmware.hex");
  const Bytes image = test::WriteImageFirmwareFile(file, 64, {2, 0, 5, 3}, 5);
  const std::string latencyFile = dir.File("latency_timer");
  std::ofstream(latencyFile) << "1\n";
  const FirmwareSettings settings{test::kTestPassPhrase, test::TestCheckLine()};
  const struct Case {
    const char* name;
    sim::AdapterOptions adapter;
  } cases[] = {
      {"echo", {0, {}, true, 0}},
      {"first answer byte lost", {0, {}, false, 1}},
      {"echo and first answer byte lost", {0, {}, true, 1}},
      {"latency timer from a file, echo", {16, latencyFile, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimOptions options{dir.path(), 1, 19200};
    options.adapter = c.adapter;
    sim::SimSensor sensor(options);
    ASSERT_TRUE(sensor.Start());
    SensorLink link;
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    FirmwareImageInfoStore info;
    CFirmwareUpdater updater(link, info);
    EXPECT_EQ(updater.UpgradeFirmware(file, ERASE_MODE_PAGES, nullptr, settings), UPGRADE_SUCCESS);
    const auto& flash = sensor.Bootloader();
    EXPECT_EQ(flash.ReadFlash(APPLICATION_START_ADDRESS, image.size()), image);
    EXPECT_EQ(flash.GoCount(), 1);
  }
}

}  // namespace
}  // namespace naru
