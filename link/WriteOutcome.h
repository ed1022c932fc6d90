#pragma once
// What a writing operation did to the sensor, group by group: the account that the window,
// naructl and the job log all give of a write, whether it ended well or not.
#include <cstdint>
#include <string_view>
#include <vector>

namespace naru {

/// The sensor's answer to one write exchange.
enum class WriteAnswer : std::uint8_t {
  Accepted,  ///< a valid answer with a status the sensor gives for a value it took
  Refused,   ///< a valid answer that says the sensor did not take the value
  NoAnswer,  ///< no valid answer (silence, a cut or spoiled frame): the write may or may not have happened
  Skipped,   ///< nothing was sent: this sensor does not take this write (firmware 1.0.x and its line speed)
};

/// Where one group of a write stands on the sensor.
enum class GroupState : std::uint8_t {
  Written,     ///< acknowledged, or read back as sent
  Refused,     ///< the sensor answered that it did not take it (or refused the authorization before it)
  NotWritten,  ///< never sent (an earlier step failed, or the run stopped), or read back otherwise than sent
  Unknown,     ///< sent without a valid answer and not read back since
};

/// "written", "not written" or "unknown": the state as the tools print and log it. A refusal is
/// "not written" there; the refusal itself is told beside it.
[[nodiscard]] std::string_view StateText(GroupState state) noexcept;

struct GroupOutcome {
  std::uint8_t fmt = 0;  ///< the group's write code (FMT_SET_FILTER_TIME, ...)
  GroupState state = GroupState::NotWritten;
  /// The status byte of a refusal.
  std::uint8_t status = 0;
  /// The refusal came from the authorization before the group (a wrong password), not from the
  /// group's own write.
  bool authorizationRefused = false;

  /// Takes one more answer to the group's own write: the last answer decides, since each attempt
  /// sends the same value again.
  void Answered(WriteAnswer answer, std::uint8_t answeredStatus) noexcept;

  bool operator==(const GroupOutcome&) const = default;
};

/// The account of one writing operation: one entry per group that it sends, in the order sent.
struct WriteOutcome {
  std::uint8_t op = 0;
  std::vector<GroupOutcome> groups;
  /// The run was stopped on request before its end; the groups after the stop are not written.
  bool stopped = false;

  /// Every group is written.
  [[nodiscard]] bool AllWritten() const noexcept;
  /// No group is written or unknown: the sensor holds what it held before.
  [[nodiscard]] bool NothingWritten() const noexcept;
  /// Some group is sent without a valid answer: only a read back can tell.
  [[nodiscard]] bool AnyUnknown() const noexcept;
  /// The first refused group, or null.
  [[nodiscard]] const GroupOutcome* FirstRefusal() const noexcept;
  /// The group with that write code, or null.
  [[nodiscard]] GroupOutcome* Find(std::uint8_t fmt) noexcept;
  [[nodiscard]] const GroupOutcome* Find(std::uint8_t fmt) const noexcept;

  bool operator==(const WriteOutcome&) const = default;
};

/// The outcome of a writing operation before anything is sent: every group not written.
[[nodiscard]] WriteOutcome UnsentOutcome(std::uint8_t op);

}  // namespace naru
