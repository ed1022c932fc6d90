/*
 * Implements the queries over a WriteOutcome's groups and the step that folds each answer into a
 * group. UnsentOutcome builds the starting account from OperationTable, with one NotWritten group
 * per write code other than FMT_AUTHORIZE. GroupOutcome::Answered then moves a group's state with
 * each answer to its write. AllWritten, NothingWritten, AnyUnknown and FirstRefusal read the
 * states that result.
 */
#include "link/WriteOutcome.h"

#include <algorithm>

#include "link/Codes.h"
#include "link/Operations.h"

namespace naru {

std::string_view StateText(GroupState state) noexcept {
  switch (state) {
    case GroupState::Written: return "written";
    case GroupState::Unknown: return "unknown";
    case GroupState::Refused:
    case GroupState::NotWritten: break;
  }
  // Refused and NotWritten both print "not written", as does any value outside the enum.
  return "not written";
}

void GroupOutcome::Answered(WriteAnswer answer, std::uint8_t answeredStatus) noexcept {
  switch (answer) {
    case WriteAnswer::Accepted:
    // Skipped counts as Written, as Accepted does.
    case WriteAnswer::Skipped: state = GroupState::Written; break;
    case WriteAnswer::Refused:
      state = GroupState::Refused;
      status = answeredStatus;
      // This is the group's own write answer, so a refusal here clears any authorization flag an
      // earlier refusal set.
      authorizationRefused = false;
      break;
    // NoAnswer turns even an earlier Written back to Unknown.
    case WriteAnswer::NoAnswer: state = GroupState::Unknown; break;
  }
}

bool WriteOutcome::AllWritten() const noexcept {
  return std::all_of(groups.begin(), groups.end(),
                     [](const GroupOutcome& g) { return g.state == GroupState::Written; });
}

bool WriteOutcome::NothingWritten() const noexcept {
  return std::none_of(groups.begin(), groups.end(), [](const GroupOutcome& g) {
    // Unknown counts against NothingWritten because the value may have reached the sensor; with no
    // groups, both this and AllWritten return true.
    return g.state == GroupState::Written || g.state == GroupState::Unknown;
  });
}

bool WriteOutcome::AnyUnknown() const noexcept {
  return std::any_of(groups.begin(), groups.end(),
                     [](const GroupOutcome& g) { return g.state == GroupState::Unknown; });
}

const GroupOutcome* WriteOutcome::FirstRefusal() const noexcept {
  for (const GroupOutcome& g : groups)
    if (g.state == GroupState::Refused) return &g;
  return nullptr;
}

GroupOutcome* WriteOutcome::Find(std::uint8_t fmt) noexcept {
  for (GroupOutcome& g : groups)
    if (g.fmt == fmt) return &g;
  return nullptr;
}

const GroupOutcome* WriteOutcome::Find(std::uint8_t fmt) const noexcept {
  for (const GroupOutcome& g : groups)
    if (g.fmt == fmt) return &g;
  return nullptr;
}

WriteOutcome UnsentOutcome(std::uint8_t op) {
  WriteOutcome outcome;
  outcome.op = op;
  // An op out of range or not a write yields an outcome with no groups.
  if (op >= kOperationCount || OperationTable[op].direction != DIR_WRITE) return outcome;
  const OperationDesc& desc = OperationTable[op];
  for (std::uint8_t i = 0; i < desc.count; ++i)
    if (desc.fmts[i] != FMT_AUTHORIZE) outcome.groups.push_back({desc.fmts[i], GroupState::NotWritten, 0, false});
  return outcome;
}

}  // namespace naru
