// A write's account after a fault, resolved by reading the sensor back: every group that the
// operation could not tell (sent, no answer) becomes written or not written, and what the account
// then says is what the simulated sensor's own memory holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "settings/ProfileGroups.h"
#include "settings/WriteAccount.h"
#include "sim/SimSensor.h"
#include "tests/support/RecordingReceiver.h"
#include "tests/support/ShortTimeLimits.h"
#include "tests/support/TempDir.h"

namespace naru::settings {
namespace {

using sim::FaultKind;

class WriteAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sensor.Start(&error)) << error;
    ASSERT_EQ(link.sensor.ScanPorts(), 1);
    link.sensor.SetTimeLimits(test::kShortTimeLimits);
    before = sensor.Records();
  }

  /// Runs `op` and returns its account.
  WriteOutcome Run(std::uint8_t op) {
    auto receiver = std::make_shared<test::RecordingReceiver>();
    (void)link.Protocol_FmtHelper(std::make_unique<OperationRequest>(OperationRequest{receiver, op}));
    const auto outcomes = receiver->Outcomes();
    return outcomes.empty() ? WriteOutcome{} : outcomes.back();
  }

  /// Reads the profile back as the tools do after a write.
  RecordData ReadBack() {
    auto receiver = std::make_shared<test::RecordingReceiver>();
    EXPECT_EQ(link.Protocol_FmtHelper(std::make_unique<OperationRequest>(OperationRequest{receiver, OP_LOAD_PROFILE})),
              1);
    return link.records.Snapshot();
  }

  test::TempDir dir;
  test::PortDirScope scope{dir.path()};
  sim::SimSensor sensor{sim::SimOptions{dir.path(), 1, 115200}};
  SensorLink link;
  RecordData before{};
};

// A save with three changes (filter time, message interval, prefix) cut at a group: each fault at
// each of the three, resolved by a read back, agrees with the sensor's memory.
TEST_F(WriteAccount, AReadBackTurnsEveryUnknownGroupIntoWhatTheSensorHolds) {
  const RecordData original = before;
  const struct {
    const char* name;
    FaultKind kind;
  } faults[] = {{"silent", FaultKind::Silence},
                {"refused", FaultKind::Refuse},
                {"answer cut after the write", FaultKind::Truncate}};
  for (const auto& f : faults) {
    for (const std::uint8_t at : {FMT_SET_FILTER_TIME, FMT_SET_MESSAGE_INTERVAL, FMT_SET_PREFIX_POSTFIX}) {
      SCOPED_TRACE(std::string(f.name) + " at " + GroupName(at));
      sensor.EditRecords([&](RecordData& d) { d = original; });
      link.records.Edit([&](RecordData& d) {
        d = original;
        d.params.transmission.filterTime = static_cast<std::uint8_t>(original.params.transmission.filterTime + 7);
        d.params.transmission.messageInterval =
            static_cast<std::uint8_t>(original.params.transmission.messageInterval + 3);
        SetFieldText(d.params.prefix, "xRE>");
      });
      const RecordData sent = link.records.Snapshot();
      sim::Fault fault = sim::MakeFault(f.kind, at, 3);
      fault.truncateTo = 0;
      sensor.InjectFault(fault);

      WriteOutcome outcome = Run(OP_SAVE_PROFILE);
      sensor.ClearFaults();
      const RecordData readBack = ReadBack();
      ResolveByReadBack(outcome, sent, readBack);

      EXPECT_FALSE(outcome.AnyUnknown()) << AccountText(outcome);
      const RecordData onSensor = sensor.Records();
      for (const GroupOutcome& group : outcome.groups) {
        SCOPED_TRACE(GroupName(group.fmt));
        // Only the changed groups tell written from not written by the sensor's memory.
        const auto changed = DifferingGroups(sent, original);
        if (std::find(changed.begin(), changed.end(), GroupName(group.fmt)) == changed.end()) continue;
        const auto differing = DifferingGroups(sent, onSensor);
        const bool holdsSent = std::find(differing.begin(), differing.end(), GroupName(group.fmt)) == differing.end();
        EXPECT_EQ(group.state == GroupState::Written, holdsSent) << AccountText(outcome);
      }
      if (f.kind == FaultKind::Refuse) {
        EXPECT_EQ(RefusalText(outcome), "refused by the sensor: " + GroupName(at) + " (status 1)");
      }
    }
  }
}

// The account in words names each kind once, in a fixed order.
TEST(WriteAccountText, NamesEachKindInOrder) {
  WriteOutcome outcome;
  outcome.op = OP_SAVE_PROFILE;
  outcome.groups = {{FMT_SET_FILTER_TIME, GroupState::Written, 0, false},
                    {FMT_SET_MESSAGE_INTERVAL, GroupState::Written, 0, false},
                    {FMT_SET_TRANSMISSION_MODE, GroupState::Refused, 1, false},
                    {FMT_SET_PREFIX_POSTFIX, GroupState::NotWritten, 0, false},
                    {FMT_SET_BAUD_RATE, GroupState::Unknown, 0, false}};
  EXPECT_EQ(AccountText(outcome),
            "Written: filter time and message interval. Refused by the sensor: transmission mode (status 1). "
            "Not written: prefix and postfix. Unknown (sent, but no answer came; the sensor may hold the old or "
            "the new value): line speed.");
  outcome.groups = {{FMT_SET_OUTPUT_CONFIG, GroupState::Refused, 1, true}};
  EXPECT_EQ(RefusalText(outcome), "refused by the sensor: the password (status 1)");
  EXPECT_TRUE(AccountLines(WriteOutcome{}).empty());
}

}  // namespace
}  // namespace naru::settings
