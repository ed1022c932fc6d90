// What a write changed, as the log keeps it, and the entry of a firmware run.
#include <gtest/gtest.h>

#include <cstring>

#include "joblog/SensorJobs.h"

namespace naru::joblog {
namespace {

ParameterBlock SensorBlock() {
  ParameterBlock block{};
  SetFieldText(block.password, "secret12");
  block.device.serialId = 0x1A2B3C4D;
  block.device.sensorBaudRate = 19200;
  block.transmission.filterTime = 60;
  block.output.outputType = 0;
  block.output.voltMinMv = 1000;
  block.output.voltMaxMv = 8250;
  block.output.freqMin = 100;
  block.output.freqMax = 1500;
  block.output.actualLength = 15000;
  block.calib.pointCount = 1;
  block.calib.points[0] = {0, 100};
  SetFieldText(block.prefix, "AAA");
  return block;
}

TEST(SettingsChanges, OnlyTheValuesThatDifferInTheWindowsTextsAndNeverThePassword) {
  const ParameterBlock before = SensorBlock();
  EXPECT_TRUE(SettingsChanges(before, before).empty());

  ParameterBlock after = before;
  SetFieldText(after.password, "other123");  // never compared
  SetFieldText(after.newPassword, "other123");
  after.transmission.filterTime = 42;
  SetFieldText(after.prefix, "BB");
  after.output.outputType = 1;              // the levels are now shown in hertz
  after.output.actualLength = 15004;        // below a whole millimetre: not shown, not logged
  after.transmission.transmissionMode = 9;  // a code outside the list shows as its number
  after.device.sensorBaudRate = 115200;
  after.calib.pointCount = 2;
  after.calib.points[1] = {50, 2048};
  const std::vector<Change> expected = {
      {"Sensor Configurations", "levelMin", "1 V", "100 Hz"},
      {"Sensor Configurations", "levelMax", "8.25 V", "1500 Hz"},
      {"Sensor Configurations", "outputType", "Analog", "Freq"},
      {"Sensor Configurations", "filterTime", "60", "42"},
      {"Sensor Configurations", "transmissionMode", "OFF", "9"},
      {"Sensor Configurations", "prefix", "AAA", "BB"},
      {"Com Port Settings", "baudRate", "19200", "115200"},
      {"Calibration table", "pointCount", "1", "2"},
      {"Calibration table", "point2", "", "50 L / 2048"},
  };
  EXPECT_EQ(SettingsChanges(before, after), expected);
}

TEST(FirmwareJob, NamesTheVersionsAndTheResult) {
  FirmwareRunReport report;
  report.port = "COM2";
  report.identityKnown = true;
  report.serial = 0xABCD;
  report.versionBefore[0] = 2;
  report.versionBefore[1] = 10;
  report.versionBefore[2] = 7;
  report.imageKnown = true;
  report.image.major = 1;
  report.image.minor = 0;
  report.image.patch = 3;

  Job ok = FirmwareJob(report, "naructl");
  EXPECT_EQ(ok.operation, kOpFirmwareUpdate);
  EXPECT_EQ(ok.serial, "0000ABCD");
  EXPECT_EQ(ok.port, "COM2");
  EXPECT_EQ(ok.result, kResultOk);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.changes, (std::vector<Change>{{"Firmware", "version", "2.10.7", "1.0.3"}}));

  report.result = UPGRADE_STOPPED;
  EXPECT_EQ(FirmwareJob(report, "naructl").result, kResultStopped);
  report.result = UPGRADE_FLASH_FAILED;
  const Job failed = FirmwareJob(report, "naructl");
  EXPECT_EQ(failed.result, kResultFailed);
  EXPECT_EQ(failed.error, UpgradeResultText(UPGRADE_FLASH_FAILED));

  // A recovery does not know whose sensor it programmed; a file never read names no version.
  FirmwareRunReport recovery;
  recovery.recover = true;
  recovery.port = "COM5";
  recovery.result = UPGRADE_OPEN_FAILED;
  const Job recovered = FirmwareJob(recovery, "naru-configurator");
  EXPECT_EQ(recovered.operation, kOpFirmwareRecovery);
  EXPECT_EQ(recovered.serial, "");
  EXPECT_TRUE(recovered.changes.empty());
}

}  // namespace
}  // namespace naru::joblog
