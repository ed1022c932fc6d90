#pragma once
// Jobs made from what the sensor link knows: the settings a write changed, a firmware run.
#include <cstdint>
#include <string_view>
#include <vector>

#include "firmware/core/UpgradeWorker.h"
#include "joblog/Job.h"
#include "link/Records.h"

namespace naru::joblog {

/// The settings that differ between two parameter blocks, in the texts the window shows, grouped
/// as its form is: "Sensor Configurations", "Parameter selection", "Com Port Settings" and
/// "Calibration table". The passwords in the blocks are never looked at.
[[nodiscard]] std::vector<Change> SettingsChanges(const ParameterBlock& before, const ParameterBlock& after);

/// The log's name of an operation that writes to the sensor (OP_SAVE_PROFILE, ...); empty for
/// an operation that only reads.
[[nodiscard]] std::string_view WriteOperationName(std::uint8_t op);

/// The entry for a firmware run: its operation, port, serial number (when known), the version
/// it replaced and the image's version, and its result.
[[nodiscard]] Job FirmwareJob(const FirmwareRunReport& report, std::string_view program);

}  // namespace naru::joblog
