// What a write changed, as the log keeps it, and the entry of a firmware run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "joblog/SensorJobs.h"
#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/Operations.h"

namespace naru::joblog {

void PrintTo(const Change& change, std::ostream* out) {
  *out << "{" << change.group << " / " << change.name << ": '" << change.oldValue << "' -> '" << change.newValue << "' "
       << change.state << "}";
}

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
  after.output.actualLength = 15004;        // tenths of a millimetre show where there are any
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
      {"Sensor Configurations", "actualLength", "1500", "1500.4"},
      {"Com Port Settings", "baudRate", "19200", "115200"},
      {"Calibration table", "pointCount", "1", "2"},
      {"Calibration table", "point2", "", "50 L / 2048"},
  };
  EXPECT_EQ(SettingsChanges(before, after), expected);
}

TEST(SettingsChanges, BytesNoFormFieldShowsHaveRowsOfTheirOwn) {
  ParameterBlock before = SensorBlock();
  before.device.extra[0] = 0x01;
  before.device.extra[2] = 0xA0;
  SetFieldText(before.postfix, "Z");
  before.postfix[5] = 'q';  // after the text's end: kept by the sensor, shown by no field
  ParameterBlock after = before;
  after.device.extra[1] = 0xFF;
  after.output.freqMin = 120;                // the output is analog: the form shows volts
  after.output.reserved6[1] = 0x07;          // a reserved byte of the output settings
  after.output.reserved12[0] = 0x10;         // another, apart from the first
  after.postfix[5] = 'r';                    // the text itself stays "Z"
  after.calib.points[3] = {0x0102, 0x0304};  // past the count of one point
  after.calib.reserved0 = 0x55;
  const std::vector<Change> expected = {
      {"Sensor Configurations", "freqLevelMin", "100 Hz", "120 Hz"},
      {"Sensor Configurations", "extra", "01 00 A0", "01 FF A0"},
      {"Sensor Configurations", "outputConfigBytes", "+7: 00; +12: 00", "+7: 07; +12: 10"},
      {"Calibration table", "calibTableBytes", "+0: 00; +16: 00 00 00 00", "+0: 55; +16: 02 01 04 03"},
      {"Sensor Configurations", "prefixPostfixBytes", "+35: 71", "+35: 72"},
  };
  EXPECT_EQ(SettingsChanges(before, after), expected);

  // With the output in hertz, the volts are the levels the form does not show.
  before.output.outputType = after.output.outputType = 1;
  after = before;
  after.output.voltMaxMv = 9000;
  EXPECT_EQ(SettingsChanges(before, after),
            (std::vector<Change>{{"Sensor Configurations", "analogLevelMax", "8.25 V", "9 V"}}));
}

/// The groups the save sends, in its order.
std::vector<std::uint8_t> SavedGroups() {
  std::vector<std::uint8_t> fmts;
  const OperationDesc& save = OperationTable[OP_SAVE_PROFILE];
  for (std::size_t i = 0; i < save.count; ++i)
    if (save.fmts[i] != FMT_AUTHORIZE) fmts.push_back(save.fmts[i]);
  return fmts;
}

/// The outcome of a save that wrote `fmt` alone.
WriteOutcome OnlyWritten(std::uint8_t fmt) {
  WriteOutcome outcome = UnsentOutcome(OP_SAVE_PROFILE);
  outcome.Find(fmt)->state = GroupState::Written;
  return outcome;
}

/// Blocks whose bytes mean different things: a short and a full text, no points and all of them,
/// either output type.
std::vector<ParameterBlock> VariedBlocks() {
  std::vector<ParameterBlock> blocks(4, SensorBlock());
  blocks[1].output.outputType = 1;
  blocks[1].calib.pointCount = 0;
  SetFieldText(blocks[2].prefix, std::string(30, 'P'));  // fills the field: no zero ends it
  SetFieldText(blocks[2].postfix, std::string(29, 'Q'));
  blocks[2].calib.pointCount = kCalibPointsMax;
  blocks[3].calib.pointCount = 200;  // a count beyond the table, as a damaged sensor may hold
  blocks[3].output.outputType = 7;
  return blocks;
}

TEST(SettingsChanges, EveryByteASaveSendsIsLoggedUnderItsGroupWhenItChanges) {
  const std::vector<std::uint8_t> groups = SavedGroups();
  ASSERT_FALSE(groups.empty());
  std::set<std::size_t> sent;
  for (const ParameterBlock& base : VariedBlocks()) {
    for (const std::uint8_t fmt : groups) {
      const FmtEntry* entry = FindFmt(fmt, DIR_WRITE);
      ASSERT_NE(entry, nullptr) << int{fmt};
      ASSERT_LE(entry->offset + entry->length, sizeof(ParameterBlock)) << int{fmt};
      const WriteOutcome outcome = OnlyWritten(fmt);
      for (std::size_t at = entry->offset; at < std::size_t{entry->offset} + entry->length; ++at) {
        sent.insert(at);
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
          ParameterBlock after = base;
          reinterpret_cast<std::uint8_t*>(&after)[at] ^= flip;
          SCOPED_TRACE("fmt " + std::to_string(fmt) + " byte " + std::to_string(at) + " ^ " + std::to_string(flip) +
                       " of type " + std::to_string(base.output.outputType));
          std::vector<Change> changes = SettingsChanges(base, after);
          EXPECT_FALSE(changes.empty());
          // Every row it makes is the flipped group's: written when that group alone is.
          StampStates(changes, outcome);
          for (const Change& change : changes) EXPECT_EQ(change.state, "written") << change.name;
          // The other way round makes the same rows, old and new swapped.
          EXPECT_EQ(SettingsChanges(after, base).size(), changes.size());
        }
      }
    }
  }
  // Bytes a save does not send (the passwords, the identity, the firmware's version) make no row.
  const ParameterBlock base = SensorBlock();
  for (std::size_t at = 0; at < sizeof(ParameterBlock); ++at) {
    if (sent.contains(at)) continue;
    ParameterBlock after = base;
    reinterpret_cast<std::uint8_t*>(&after)[at] ^= 0xFF;
    EXPECT_TRUE(SettingsChanges(base, after).empty()) << "byte " << at;
  }
}

TEST(StampStates, EachRowTakesItsGroupsState) {
  std::vector<Change> changes = {
      {"Sensor Configurations", "levelMin", "1 V", "2 V"}, {"Sensor Configurations", "filterTime", "60", "42"},
      {"Sensor Configurations", "prefix", "A", "B"},       {"Sensor Configurations", "extra", "00 00 00", "01 00 00"},
      {"Calibration table", "point30", "", "1 L / 2"},     {"Com Port Settings", "baudRate", "19200", "9600"},
      {"Sensor Configurations", "someday", "a", "b"},  // a name no group carries
  };
  WriteOutcome outcome = UnsentOutcome(OP_SAVE_PROFILE);
  outcome.Find(FMT_SET_OUTPUT_CONFIG)->state = GroupState::Written;
  outcome.Find(FMT_SET_FILTER_TIME)->state = GroupState::Unknown;
  outcome.Find(FMT_SET_PREFIX_POSTFIX)->state = GroupState::Refused;
  outcome.Find(FMT_SET_DEVICE_EXTRA)->state = GroupState::Written;
  outcome.Find(FMT_SET_CALIB_TABLE)->state = GroupState::Written;
  StampStates(changes, outcome);
  std::vector<std::string> states;
  for (const Change& change : changes) states.push_back(change.state);
  EXPECT_EQ(states, (std::vector<std::string>{"written", "unknown", "not written", "written", "written", "not written",
                                              "not written"}));

  // The password row by the new-password write.
  std::vector<Change> password = Job().PasswordChanged().changes;
  WriteOutcome passwordOutcome = UnsentOutcome(OP_SAVE_PASSWORD);
  passwordOutcome.Find(FMT_SET_NEW_PASSWORD)->state = GroupState::Written;
  StampStates(password, passwordOutcome);
  EXPECT_EQ(password.front().state, "written");
}

TEST(ResultOf, TheAccountGivesTheJobsResult) {
  constexpr GroupState W = GroupState::Written, N = GroupState::NotWritten, U = GroupState::Unknown,
                       R = GroupState::Refused;
  const struct {
    const char* what;
    std::vector<GroupState> states;
    bool authorizationRefused;
    bool stopped;
    bool readBackDiffers;
    std::string_view result;
  } cases[] = {
      {"all written", {W, W, W}, false, false, false, kResultOk},
      {"all written, read back otherwise", {W, W, W}, false, false, true, kResultMismatch},
      {"stopped in the last group, which was written", {W, W, W}, false, true, false, kResultOk},
      {"cut at the second group", {W, N, N}, false, false, false, kResultPartlyWritten},
      {"one unknown", {W, U, N}, false, false, false, kResultPartlyWritten},
      {"nothing answered, nothing read back", {U, N, N}, false, false, false, kResultPartlyWritten},
      {"silent from the start", {N, N, N}, false, false, false, kResultFailed},
      {"a value refused first", {R, N, N}, false, false, false, kResultFailed},
      {"a value refused later", {W, R, N}, false, false, false, kResultPartlyWritten},
      {"a wrong password", {R, N, N}, true, false, false, kResultRefused},
      {"stopped before anything", {N, N, N}, false, true, false, kResultStopped},
      {"stopped half way", {W, N, N}, false, true, false, kResultPartlyWritten},
      {"no group at all", {}, false, false, false, kResultFailed},
  };
  for (const auto& c : cases) {
    WriteOutcome outcome;
    outcome.op = OP_SAVE_PROFILE;
    outcome.stopped = c.stopped;
    std::uint8_t fmt = 1;
    for (const GroupState state : c.states) {
      outcome.groups.push_back(
          {fmt++, state, static_cast<std::uint8_t>(state == R ? 1 : 0), state == R && c.authorizationRefused});
    }
    EXPECT_EQ(ResultOf(outcome, c.readBackDiffers), c.result) << c.what;
  }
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

  // A run that ends with the sensor in its bootloader says so; one that lost the sensor says that.
  report.leftInBootloader = true;
  const Job flashFailed = FirmwareJob(report, "naructl");
  EXPECT_EQ(flashFailed.result, kResultFailed);
  EXPECT_EQ(flashFailed.error,
            std::string(UpgradeResultText(UPGRADE_FLASH_FAILED)) + "; " + std::string(kLeftInBootloader));
  report.result = UPGRADE_SENSOR_LOST;
  const Job lost = FirmwareJob(report, "naructl");
  EXPECT_EQ(lost.result, "lost sensor");
  EXPECT_EQ(lost.serial, "0000ABCD");
  EXPECT_EQ(lost.error,
            "the sensor stopped answering during the update (was its cable pulled or its power cut?); "
            "the sensor is left in its bootloader");
  report.result = UPGRADE_SUCCESS;  // Go started the new application: nothing left behind
  report.leftInBootloader = false;
  EXPECT_EQ(FirmwareJob(report, "naructl").error, "");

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
