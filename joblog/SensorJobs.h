#pragma once
// Jobs made from what the sensor link knows: the settings a write changed, a firmware run.
#include <cstdint>
#include <string_view>
#include <vector>

#include "firmware/core/UpgradeWorker.h"
#include "joblog/Job.h"
#include "link/Records.h"
#include "link/WriteOutcome.h"

namespace naru::joblog {

/// The settings that differ between two parameter blocks, in the texts the window shows, grouped
/// as its form is: "Sensor Configurations", "Parameter selection", "Com Port Settings" and
/// "Calibration table". Every byte that a save sends is accounted for: beside the form's fields,
/// "extra" (the three extra bytes in hexadecimal), the levels of the output type the form does not
/// show ("analogLevelMin", "freqLevelMax", ...), and for what no field shows (reserved bytes, bytes
/// after a text's end, points past the count) one raw row per group ("outputConfigBytes",
/// "calibTableBytes", "prefixPostfixBytes") with the differing bytes in hexadecimal at their
/// offset in the group. The passwords in the blocks are never looked at.
[[nodiscard]] std::vector<Change> SettingsChanges(const ParameterBlock& before, const ParameterBlock& after);

/// Sets each change's state from the write's account: the state of the group that carries the
/// setting ("filterTime" by the filter-time write, the table's rows by the table write, the
/// password row by the new-password write). A change of no group in the account is "not written".
void StampStates(std::vector<Change>& changes, const WriteOutcome& outcome);

/// The job's result from the write's account once it is resolved as far as it can be: "ok" when
/// every group is written (even if a stop came while the last was in flight; "mismatch" when
/// `readBackDiffers`), "refused" for a refused password, "stopped" for a run stopped before
/// anything was written, "failed" when nothing was written, else "partly written" (some groups
/// written or unknown).
[[nodiscard]] std::string_view ResultOf(const WriteOutcome& outcome, bool readBackDiffers);

/// The log's name of an operation that writes to the sensor (OP_SAVE_PROFILE, ...); empty for
/// an operation that only reads.
[[nodiscard]] std::string_view WriteOperationName(std::uint8_t op);

/// How a firmware run's entry ends its error when the run left the sensor in its bootloader.
inline constexpr std::string_view kLeftInBootloader = "the sensor is left in its bootloader";

/// The entry for a firmware run: its operation, port, serial number (when known), the version
/// it replaced and the image's version, and its result ("lost sensor" when the sensor stopped
/// answering). The error of a run that left the sensor in its bootloader ends with
/// kLeftInBootloader.
[[nodiscard]] Job FirmwareJob(const FirmwareRunReport& report, std::string_view program);

}  // namespace naru::joblog
