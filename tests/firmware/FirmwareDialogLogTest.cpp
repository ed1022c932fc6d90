// The firmware update dialog's log and progress for the notifications of a run.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "firmware/core/FirmwareDialogLog.h"
#include "firmware/core/UpgradeWorker.h"

namespace naru {
namespace {

// A fixed stamp in place of the clock, so whole log texts can be compared.
constexpr const char* kStamp = "12:34:56 - ";
const FirmwareImageInfo kImage{2, 1, 9, 3};

// The log takes each stamp from the function passed in; this one always returns kStamp.
FirmwareDialogLog FixedClockLog() {
  return FirmwareDialogLog([] { return std::string(kStamp); });
}

// Prefixes one line with the stamp, as the log does for each line except the rows of dots.
std::string Stamped(const std::string& text) { return kStamp + text; }

using Icon = FirmwareDialogBox::Icon;

// Only the shape is checked: two-digit fields separated by colons and a trailing " - ".
TEST(LocalTimeStamp, HoursMinutesSecondsAndAHyphen) {
  EXPECT_TRUE(std::regex_match(LocalTimeStamp(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9] - ")));
}

TEST(FirmwareDialogLog, SuccessfulRunOf202Lines) {
  FirmwareDialogLog log = FixedClockLog();
  log.OnPathChosen("/fw/sensor.hex");
  // FWU_LINE_COUNT sets the bar's maximum from lParam and logs the size line and the validating
  // line, with no box.
  EXPECT_TRUE(log.OnFirmwareUpdate(FWU_LINE_COUNT, 202, kImage).boxes.empty());
  EXPECT_EQ(log.progressMax(), 202);
  // FWU_READY_TO_PROGRAM logs the image's version and sensor type, then the reset line and
  // Programming. kImage {2, 1, 9, 3} shows as 2.1.9 and RS485.
  log.OnFirmwareUpdate(FWU_READY_TO_PROGRAM, 1, kImage);
  for (int line = 1; line <= 200; ++line) {
    const FirmwareDialogEffects effects = log.OnFirmwareUpdate(FWU_LINE_DONE, line, kImage);
    EXPECT_FALSE(effects.enableProgram || effects.restartConnection || !effects.boxes.empty());
  }
  EXPECT_EQ(log.progressPosition(), 200);
  // Success asks for the connection to be restarted and Program to be enabled, and shows one
  // information box.
  const FirmwareDialogEffects done = log.OnFirmwareUpdate(FWU_SUCCEEDED, 200, kImage);
  EXPECT_TRUE(done.restartConnection);
  EXPECT_TRUE(done.enableProgram);
  EXPECT_EQ(done.boxes,
            (std::vector<FirmwareDialogBox>{{"UpgradeFW Info", "Upgrade firmware is sucessfully", Icon::Information}}));

  // 200 dots make two rows of 100, each closed by CR LF, and the success line follows one more
  // empty line.
  const std::string hundred(100, '.');
  EXPECT_EQ(log.text(), Stamped("Firmware path: /fw/sensor.hex\r\n") + Stamped("Firmware size: 202 lines \r\n") +
                            Stamped("Validating firmware ... \r\n") +
                            Stamped("Firmware is valid - version: 2.1.9, Sensor Type: RS485\r\n") +
                            Stamped("Reseting the device ... DONE \r\n") + Stamped("Programming... \r\n") + hundred +
                            "\r\n" + hundred + "\r\n" + "\r\n" + Stamped(" Upgrade firmware sucessfully! \r\n"));
  EXPECT_EQ(log.progressMax(), 202);  // the bar ends at count - 2 of count
}

TEST(FirmwareDialogLog, InvalidFileGivesTwoLinesAndTwoBoxes) {
  FirmwareDialogLog log = FixedClockLog();
  // For failures, lParam carries the result. UPGRADE_INVALID_FIRMWARE gets its own line and box
  // ahead of the general failure ones.
  const FirmwareDialogEffects effects = log.OnFirmwareUpdate(FWU_FAILED, UPGRADE_INVALID_FIRMWARE, kImage);
  EXPECT_EQ(log.text(), Stamped("Invalid firmware \r\n") + Stamped("Failed to upgrade firmware! \r\n"));
  EXPECT_EQ(effects.boxes,
            (std::vector<FirmwareDialogBox>{{"Upgrade firmware detail", "Invalid firmware file", Icon::Error},
                                            {"Upgrade firmware detail", "Upgrade firmware failed", Icon::Error}}));
  // Every failure enables Program again but, unlike success, does not restart the connection.
  EXPECT_TRUE(effects.enableProgram);
  EXPECT_FALSE(effects.restartConnection);
}

TEST(FirmwareDialogLog, EveryOtherFailureGivesOneLineAndOneBox) {
  // These results have no detail of their own: the log and the box only say the upgrade failed.
  for (const UpgradeResult result :
       {UPGRADE_OPEN_FAILED, UPGRADE_CHECKSUM_ERROR, UPGRADE_NOT_A_RECORD, UPGRADE_FLASH_FAILED, UPGRADE_FILE_TOO_SHORT,
        UPGRADE_INIT_FW_MODE_FAILED, UPGRADE_GO_FAILED, UPGRADE_READ_FAILED}) {
    FirmwareDialogLog log = FixedClockLog();
    const FirmwareDialogEffects effects = log.OnFirmwareUpdate(FWU_FAILED, result, kImage);
    EXPECT_EQ(log.text(), Stamped("Failed to upgrade firmware! \r\n")) << UpgradeResultName(result);
    EXPECT_EQ(effects.boxes,
              (std::vector<FirmwareDialogBox>{{"Upgrade firmware detail", "Upgrade firmware failed", Icon::Error}}));
    EXPECT_TRUE(effects.enableProgram);
  }
}

TEST(FirmwareDialogLog, AReadErrorHasItsOwnLineBeforeTheFailure) {
  FirmwareDialogLog log = FixedClockLog();
  // FWU_READ_ERROR carries an errno in lParam, logged with its system text; EIO reads Input/output
  // error. The failure after it adds no second box.
  EXPECT_TRUE(log.OnFirmwareUpdate(FWU_READ_ERROR, EIO, kImage).boxes.empty());
  const FirmwareDialogEffects effects = log.OnFirmwareUpdate(FWU_FAILED, UPGRADE_READ_FAILED, kImage);
  EXPECT_EQ(log.text(), Stamped("Could not read the firmware file: Input/output error \r\n") +
                            Stamped("Failed to upgrade firmware! \r\n"));
  EXPECT_EQ(effects.boxes,
            (std::vector<FirmwareDialogBox>{{"Upgrade firmware detail", "Upgrade firmware failed", Icon::Error}}));
}

TEST(FirmwareDialogLog, FailureWhileWritingEndsTheRowOfDots) {
  FirmwareDialogLog log = FixedClockLog();
  log.OnFirmwareUpdate(FWU_LINE_COUNT, 300, kImage);
  log.OnFirmwareUpdate(FWU_READY_TO_PROGRAM, 1, kImage);
  // 149 done lines of 300 give a full row of 100 closed by CR LF, then 49 dots still open when the
  // failure arrives.
  for (int line = 1; line <= 149; ++line) log.OnFirmwareUpdate(FWU_LINE_DONE, line, kImage);
  // The run had passed FWU_READY_TO_PROGRAM, so the failure line is followed by the recovery hint.
  log.OnFirmwareUpdate(FWU_FAILED, UPGRADE_FLASH_FAILED, kImage);
  // The sensor stays in its bootloader: the log says how to recover it.
  const std::string tail = std::string(49, '.') + Stamped("Failed to upgrade firmware! \r\n") +
                           Stamped(
                               "The sensor is left in its bootloader. To recover it, tick \"The sensor does not "
                               "answer? Recover a sensor in its bootloader\", choose its port (or All ports) and "
                               "press Program \r\n");
  ASSERT_GE(log.text().size(), tail.size());
  // Starting two characters before the tail takes in the CR LF that closed the first row, which
  // proves exactly 49 dots are in the open row.
  EXPECT_EQ(log.text().substr(log.text().size() - tail.size() - 2), "\r\n" + tail);
  EXPECT_EQ(log.progressPosition(), 149);
}

TEST(FirmwareDialogLog, IncompatibleAndUnknownNotifications) {
  FirmwareDialogLog log = FixedClockLog();
  // The incompatible image's own info is logged: {1, 0, 4, 1} gives version 1.0.4 and Analog.
  const FirmwareDialogEffects effects =
      log.OnFirmwareUpdate(FWU_FAILED, UPGRADE_INCOMPATIBLE, FirmwareImageInfo{1, 0, 4, 1});
  EXPECT_EQ(log.text(), Stamped("Firmware is incompatible - version: 1.0.4 - Sensor Type: Analog\r\n") +
                            Stamped("Failed to upgrade firmware! \r\n"));
  EXPECT_EQ(effects.boxes.size(), 2u);
  EXPECT_EQ(effects.boxes[0].text, "Firmware version is incompatible!");

  FirmwareDialogLog quiet = FixedClockLog();
  // 0x7F is no known notification: nothing is logged and no effect is asked for.
  const FirmwareDialogEffects none = quiet.OnFirmwareUpdate(0x7F, 1, kImage);
  EXPECT_TRUE(quiet.text().empty());
  EXPECT_FALSE(none.enableProgram || none.restartConnection || !none.boxes.empty());
  // Only the low byte of wParam counts.
  quiet.OnFirmwareUpdate(0x1200u | FWU_LINE_DONE, 7, kImage);
  EXPECT_EQ(quiet.text(), ".");
  EXPECT_EQ(quiet.progressPosition(), 7);
}

// The hint logged when a run ends with the sensor left in its bootloader.
constexpr const char* kRecoveryHint =
    "The sensor is left in its bootloader. To recover it, tick \"The sensor does not answer? Recover a sensor in "
    "its bootloader\", choose its port (or All ports) and press Program \r\n";

TEST(FirmwareDialogLog, StoppedRunSaysWhatBecameOfTheSensor) {
  // Each case stops a run, either before FWU_READY_TO_PROGRAM or after it and two done lines. Only
  // the second counts as switched.
  const struct {
    const char* name;
    bool switched;
    std::string log;
    FirmwareDialogBox box;
  } cases[] = {
      {"before the switch",
       false,
       Stamped("Stopping the update ... \r\n") + Stamped("Update stopped by the user \r\n") +
           Stamped("Failed to upgrade firmware! \r\n"),
       {"Upgrade firmware detail",
        "The firmware update was stopped before the sensor was switched to its bootloader. The sensor still runs its "
        "old firmware.",
        Icon::Warning}},
      {"in the bootloader",
       true,
       Stamped("Programming... \r\n") + "..\r\n" + Stamped("Stopping the update ... \r\n") +
           Stamped("Update stopped by the user \r\n") + Stamped("Failed to upgrade firmware! \r\n") +
           Stamped(kRecoveryHint),
       {"Upgrade firmware detail",
        "The firmware update was stopped. The sensor is left in its bootloader and does not run its application "
        "until it is programmed again.\n\nTo recover it, open Update Firmware, tick \"The sensor does not answer? "
        "Recover a sensor in its bootloader\", choose its port (or All ports) and the firmware file, and press "
        "Program.",
        Icon::Warning}},
  };
  for (const auto& c : cases) {
    FirmwareDialogLog log = FixedClockLog();
    log.OnFirmwareUpdate(FWU_LINE_COUNT, 10, kImage);
    if (c.switched) {
      log.OnFirmwareUpdate(FWU_READY_TO_PROGRAM, 1, kImage);
      log.OnFirmwareUpdate(FWU_LINE_DONE, 1, kImage);
      log.OnFirmwareUpdate(FWU_LINE_DONE, 2, kImage);
    }
    // sensorInBootloader turns true with FWU_READY_TO_PROGRAM.
    EXPECT_EQ(log.sensorInBootloader(), c.switched) << c.name;
    // OnStopRequested logs the stopping line at once; the later UPGRADE_STOPPED failure adds the
    // rest.
    log.OnStopRequested();
    const FirmwareDialogEffects effects = log.OnFirmwareUpdate(FWU_FAILED, UPGRADE_STOPPED, kImage);
    const std::string& text = log.text();
    ASSERT_GE(text.size(), c.log.size()) << c.name;
    // Only the end of the log is compared, since the lines before the stop differ between the
    // cases.
    EXPECT_EQ(text.substr(text.size() - c.log.size()), c.log) << c.name;
    EXPECT_EQ(effects.boxes, std::vector<FirmwareDialogBox>{c.box}) << c.name;
    EXPECT_TRUE(effects.enableProgram);
    EXPECT_FALSE(effects.restartConnection);
    EXPECT_FALSE(log.sensorInBootloader()) << "the next run starts afresh";
  }
}

TEST(FirmwareDialogLog, RecoveryNamesThePortAndResetsNothing) {
  FirmwareDialogLog log = FixedClockLog();
  log.OnFirmwareUpdate(FWU_LINE_COUNT, 4, kImage);
  // FWU_BOOTLOADER_FOUND carries the port number in lParam, logged as COM7. After it,
  // FWU_READY_TO_PROGRAM logs no reset line before Programming.
  log.OnFirmwareUpdate(FWU_BOOTLOADER_FOUND, 7, kImage);
  log.OnFirmwareUpdate(FWU_READY_TO_PROGRAM, 1, kImage);
  log.OnFirmwareUpdate(FWU_LINE_DONE, 1, kImage);
  EXPECT_EQ(log.text(), Stamped("Firmware size: 4 lines \r\n") + Stamped("Validating firmware ... \r\n") +
                            Stamped("Found a sensor in its bootloader on COM7 \r\n") +
                            Stamped("Firmware is valid - version: 2.1.9, Sensor Type: RS485\r\n") +
                            Stamped("Programming... \r\n") + ".");

  FirmwareDialogLog none = FixedClockLog();
  none.OnFirmwareUpdate(FWU_LINE_COUNT, 4, kImage);
  // A recovery that finds no waiting bootloader explains this in the first box and ends with the
  // usual failure box.
  const FirmwareDialogEffects effects = none.OnFirmwareUpdate(FWU_FAILED, UPGRADE_NO_BOOTLOADER, kImage);
  EXPECT_EQ(none.text().substr(none.text().find("No sensor")),
            "No sensor waiting in its bootloader answered \r\n" + Stamped("Failed to upgrade firmware! \r\n"));
  ASSERT_EQ(effects.boxes.size(), 2u);
  EXPECT_EQ(effects.boxes[0].text,
            "No sensor waiting in its bootloader answered. A port whose sensor runs its application is left alone: "
            "update such a sensor without the recovery.");
  EXPECT_EQ(effects.boxes[1].text, "Upgrade firmware failed");
}

}  // namespace
}  // namespace naru
