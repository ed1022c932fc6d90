#pragma once
// The groups of settings that "Save profile to device" writes, each sent by a write code of its
// own: copying them from a profile, and comparing what the sensor keeps with what was written.
#include <string>
#include <vector>

#include "link/Records.h"
#include "link/WriteOutcome.h"

namespace naru::settings {

/// Copies into `to` every group that the save operation sends, taken from `from`. The rest of
/// `to` (password, identity, firmware version) stays: the write authorizes with the sensor's own
/// password and follows its own firmware's rules.
void CopySavedGroups(const RecordData& from, RecordData& to);

/// The names of the saved groups whose meaningful bytes differ between what was written and what
/// was read back ("filter time", "calibration table"), in the order they are written. Bytes that
/// the sensor does not interpret are not compared. The line speed is not compared when the
/// sensor's firmware (1.0.x in `written`) cannot change it, as the save then leaves it out.
[[nodiscard]] std::vector<std::string> DifferingGroups(const RecordData& written, const RecordData& readBack);

/// The name of the group that a write code sends, as people know it ("filter time",
/// "calibration table", "password", "empty level"); "fmt N" for a code of no group.
[[nodiscard]] std::string GroupName(std::uint8_t fmt);

/// Turns each unknown group of `outcome` into written or not written by what was read back from
/// the sensor: written when the sensor holds the meaningful bytes that were sent (`sent`: the
/// records as the write sent them), not written otherwise. A new password is written when the
/// sensor's password is the new one. Groups that a read back cannot judge (empty and full
/// levels, a factory reset) stay unknown. The other groups keep their state.
void ResolveByReadBack(WriteOutcome& outcome, const RecordData& sent, const RecordData& readBack);

/// "a, b and c".
[[nodiscard]] std::string JoinNames(const std::vector<std::string>& names);

}  // namespace naru::settings
