#pragma once
// Whose sensor a recovery brought back: its bootloader does not say, the job log does.
#include <string>
#include <string_view>
#include <vector>

#include "joblog/Job.h"

namespace naru::joblog {

/// The serial number of the sensor waiting in its bootloader on `port`, as the log knows it: the
/// newest entry on that port is a firmware run that left its sensor there (see FirmwareJob) and
/// names it. Empty otherwise, also when a later job on the port met another sensor or the sensor
/// was recovered since. `jobs` are oldest first, as JobDatabase::Query gives them.
[[nodiscard]] std::string SerialLeftInBootloader(const std::vector<Job>& jobs, std::string_view port);

/// A recovery's entry names no sensor by itself: its bootloader does not tell its serial number.
/// Fills `job.serial` of a recovery that found a bootloader (its port is known) with the serial
/// number of the sensor that the log at `logPath` says was left there; changes nothing when the
/// log cannot tell (or cannot be read).
void NameRecoveredSensor(Job& job, const std::string& logPath);

}  // namespace naru::joblog
