#pragma once
// A file per sensor when a command that saves a file serves several ports: FILE names each
// sensor's file through {port} and {serial}.
#include <cstdint>
#include <string>

#include "cli/Command.h"

namespace naru::cli {

/// kExitOk when `path` can name a file per sensor for `args`: always on one sensor, and on many
/// only when it holds {port} or {serial}, so that no sensor's file replaces another's. Else
/// kExitUsage, reported.
[[nodiscard]] int CheckPerSensorFileName(const CommandArgs& args, const std::string& path);

/// The file for the sensor with `serialId` on `port`: `path` itself on one sensor, with {port}
/// and {serial} (8 hexadecimal digits) filled in on many.
[[nodiscard]] std::string PerSensorFileName(const CommandArgs& args, std::string path, const std::string& port,
                                            std::uint32_t serialId);

}  // namespace naru::cli
