// Faults through the simulated sensor, one table each: a save cut at every request, answers
// spoiled by noise or cut short, a sensor that goes silent during discovery. Whatever happens, no
// operation reports "done" for work that did not complete, nothing waits past its time limits, and
// every group of settings on the sensor holds either its old or its new bytes, never a mix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

using sim::FaultKind;
using test::RecordingReceiver;

using test::golden::SavedGroups;

/// The bytes of a saved group, which lies in the parameter block.
const std::uint8_t* Bytes(const RecordData& d, std::uint16_t blockOffset) {
  return reinterpret_cast<const std::uint8_t*>(&d.params) + blockOffset;
}

class FaultMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sensor.Start(&error)) << error;
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    before = sensor.Records();
    // The program's settings differ from the sensor's in every byte of every saved group, but
    // for the line speed, whose change would end the conversation.
    link.records.Edit([this](RecordData& d) {
      d = before;
      for (const test::golden::FmtRow& row : SavedGroups()) {
        if (row.writeFmt == FMT_SET_BAUD_RATE) continue;
        auto* field = reinterpret_cast<std::uint8_t*>(&d.params) + row.offset;
        for (std::uint16_t i = 0; i < row.length; ++i) field[i] = static_cast<std::uint8_t>(field[i] ^ 0x5A);
      }
      d.params.calib.pointCount = 7;  // a table the sensor takes (it refuses more than 30 points)
    });
    wanted = link.records.Snapshot();
    sensor.ClearLog();
  }

  int Save() {
    return link.Protocol_FmtHelper(std::make_unique<OperationRequest>(OperationRequest{receiver, OP_SAVE_PROFILE}));
  }

  /// "old" or "new" for each saved group on the sensor now, or "MIXED" for a group that is neither.
  std::string GroupStates() const {
    const RecordData now = sensor.Records();
    std::string states;
    for (const test::golden::FmtRow& row : SavedGroups()) {
      const bool old = std::memcmp(Bytes(now, row.offset), Bytes(before, row.offset), row.length) == 0;
      const bool fresh = std::memcmp(Bytes(now, row.offset), Bytes(wanted, row.offset), row.length) == 0;
      states += old && !fresh ? "old " : fresh && !old ? "new " : old && fresh ? "same " : "MIXED ";
    }
    return states;
  }

  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  sim::SimSensor sensor{sim::SimOptions{dir.path(), 1, 115200}};
  std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
  SensorLink link;
  RecordData before{};
  RecordData wanted{};
};

// The sensor goes silent (power lost) during a save: at its first group, and at the calibration
// table in the middle. A silent write costs its full time limit five times over (three attempts,
// two fresh authorizations), so the limits are the short ones of the tests (the program's own
// 5.5 s would make a row cost half a minute), and not every one of the 20 requests is a row.
TEST_F(FaultMatrix, ASaveCutAtAnyRequestFailsAndLeavesEachGroupOldOrNew) {
  link.sensor.SetTimeLimits(test::kShortTimeLimits);
  const RecordData original = before;
  for (const std::size_t cut : {1u, 9u}) {
    SCOPED_TRACE("silent from request " + std::to_string(cut));
    sensor.EditRecords([&](RecordData& d) { d = original; });
    sim::Fault silence = sim::MakeFault(FaultKind::Silence, -1, 1 << 30);
    silence.skip = static_cast<int>(cut);
    sensor.InjectFault(silence);
    receiver = std::make_shared<RecordingReceiver>();

    EXPECT_EQ(Save(), 0);
    EXPECT_EQ(receiver->Count(OP_SAVE_PROFILE, PHASE_DONE), 0);
    EXPECT_EQ(receiver->Count(OP_SAVE_PROFILE, PHASE_FAILED), 1);
    const std::string states = GroupStates();
    EXPECT_EQ(states.find("MIXED"), std::string::npos) << states;
    // The groups written before the cut are new, the rest old: a request is taken whole or not.
    std::string expected;
    const auto groups = SavedGroups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const bool same = groups[g].writeFmt == FMT_SET_BAUD_RATE;
      expected += same ? "same " : (2 * g + 1 < cut ? "new " : "old ");
    }
    EXPECT_EQ(states, expected);
    sensor.ClearFaults();
  }
}

// Answers spoiled on the way (noise before them, cut short, a wrong checksum) are tried again;
// the save completes and every group is new.
TEST_F(FaultMatrix, SpoiledAnswersAreRetriedAndTheSaveCompletes) {
  const struct {
    const char* name;
    FaultKind kind;
  } cases[] = {{"noise before the answer", FaultKind::Noise},
               {"answer cut short", FaultKind::Truncate},
               {"bad checksum", FaultKind::BadChecksum}};
  const RecordData original = before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sensor.EditRecords([&](RecordData& d) { d = original; });
    receiver = std::make_shared<RecordingReceiver>();
    // Spoil the answer to one group in the middle of the save, twice in a row.
    sensor.InjectFault(sim::MakeFault(c.kind, FMT_SET_CALIB_TABLE, 2));
    EXPECT_EQ(Save(), 1);
    EXPECT_EQ(receiver->Count(OP_SAVE_PROFILE, PHASE_DONE), 1);
    const std::string states = GroupStates();
    EXPECT_EQ(states.find("old"), std::string::npos) << states;
    EXPECT_EQ(states.find("MIXED"), std::string::npos) << states;
    // Noise ahead of a whole answer is skipped, so a fault may be left over for the next case.
    sensor.ClearFaults();
  }
}

// The save's account, group by group, for a fault at each group: what it says must be what the
// sensor holds. A silent sensor leaves the group it was sent unknown; a refusal names its status;
// an answer cut after the sensor took the value is unknown too (only a read back can tell).
TEST_F(FaultMatrix, TheSavesAccountSaysWhatEachGroupOnTheSensorIs) {
  link.sensor.SetTimeLimits(test::kShortTimeLimits);
  const RecordData original = before;
  const struct {
    const char* name;
    FaultKind kind;
    GroupState atFault;
    bool faultGroupOnSensor;  // the sensor holds the new value of the group at fault
  } kinds[] = {{"silent from the group on", FaultKind::Silence, GroupState::Unknown, false},
               {"refused", FaultKind::Refuse, GroupState::Refused, false},
               {"answer cut after the write", FaultKind::Truncate, GroupState::Unknown, true}};
  const auto groups = SavedGroups();
  for (const auto& k : kinds) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{4}, groups.size() - 2}) {
      SCOPED_TRACE(std::string(k.name) + " at group " + std::to_string(at));
      sensor.EditRecords([&](RecordData& d) { d = original; });
      // Silence stays for the rest of the save; the other faults spoil every attempt at the group.
      sim::Fault fault = k.kind == FaultKind::Silence ? sim::MakeFault(k.kind, -1, 1 << 30)
                                                      : sim::MakeFault(k.kind, groups[at].writeFmt, 3);
      if (k.kind == FaultKind::Silence) fault.skip = static_cast<int>(2 * at + 1);
      if (k.kind == FaultKind::Truncate) fault.truncateTo = 0;
      sensor.InjectFault(fault);
      receiver = std::make_shared<RecordingReceiver>();

      EXPECT_EQ(Save(), 0);
      const auto outcomes = receiver->Outcomes();
      ASSERT_EQ(outcomes.size(), 1u);
      const WriteOutcome& outcome = outcomes[0];
      ASSERT_EQ(outcome.groups.size(), groups.size());
      const std::string states = GroupStates();
      for (std::size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        const GroupOutcome& told = outcome.groups[g];
        EXPECT_EQ(told.fmt, groups[g].writeFmt);
        const GroupState expected = g < at ? GroupState::Written : g == at ? k.atFault : GroupState::NotWritten;
        EXPECT_EQ(told.state, expected) << states;
        if (expected == GroupState::Refused) {
          EXPECT_EQ(told.status, 1);
          EXPECT_FALSE(told.authorizationRefused);
        }
      }
      // Checked against the sensor's own memory: written is new, not written is old.
      std::string expectedStates;
      for (std::size_t g = 0; g < groups.size(); ++g) {
        const bool same = groups[g].writeFmt == FMT_SET_BAUD_RATE;
        const bool fresh = g < at || (g == at && k.faultGroupOnSensor);
        expectedStates += same ? "same " : fresh ? "new " : "old ";
      }
      EXPECT_EQ(states, expectedStates);
      sensor.ClearFaults();
    }
  }
}

// A wrong password: the sensor refuses the authorization, so the first group is refused for it
// and nothing else is sent.
TEST_F(FaultMatrix, ARefusedAuthorizationIsARefusalOfTheFirstGroupAndNothingIsWritten) {
  link.records.Edit([](RecordData& d) { d.params.password[0] = static_cast<char>(d.params.password[0] ^ 1); });
  EXPECT_EQ(Save(), 0);
  const auto outcomes = receiver->Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_FALSE(outcomes[0].groups.empty());
  EXPECT_EQ(outcomes[0].groups[0].state, GroupState::Refused);
  EXPECT_TRUE(outcomes[0].groups[0].authorizationRefused);
  EXPECT_TRUE(outcomes[0].NothingWritten());
  EXPECT_EQ(GroupStates().find("new"), std::string::npos);
}

// A stop asked for during a save ends it after the exchange in progress: the groups sent are
// written, the rest not, and the account says it was stopped.
TEST_F(FaultMatrix, AStoppedSaveEndsAfterTheExchangeInProgressAndSaysSo) {
  link.RequestStop();
  EXPECT_EQ(Save(), 0);
  auto outcomes = receiver->Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].stopped);
  EXPECT_TRUE(outcomes[0].NothingWritten());
  EXPECT_TRUE(sensor.FrameLog().empty());
  // Reads go on while the stop holds, so that a read back can tell what the sensor holds.
  EXPECT_EQ(link.Protocol_Request_Data(FMT_GET_SERIAL_ID, DIR_READ), 1);
  link.ClearStop();
  receiver = std::make_shared<RecordingReceiver>();
  EXPECT_EQ(Save(), 1);
  outcomes = receiver->Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].AllWritten());
  EXPECT_FALSE(outcomes[0].stopped);
}

// A sensor that stops answering during discovery, or answers it with a cut frame, is not taken up
// on that pass; the next pass finds it once it answers properly.
TEST_F(FaultMatrix, DiscoveryPassesOverABrokenAnswerAndFindsTheSensorNextTime) {
  for (const FaultKind kind : {FaultKind::Silence, FaultKind::Truncate, FaultKind::Noise}) {
    SCOPED_TRACE(static_cast<int>(kind));
    link.sensor.ClosePort();
    sensor.InjectFault(sim::MakeFault(kind, FMT_GET_SENSOR_TYPE, 1));
    const int first = link.sensor.ScanPorts();
    // Noise ahead of a whole answer may be skipped by the receiver; silence and a cut answer never
    // make a sensor.
    if (kind != FaultKind::Noise) {
      EXPECT_EQ(first, 0);
    }
    EXPECT_EQ(first ? 1 : link.sensor.ScanPorts(), 1);
    EXPECT_EQ(link.sensor.portName(), "COM1");
    sensor.ClearFaults();
  }
}

}  // namespace
}  // namespace naru
