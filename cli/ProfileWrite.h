#pragma once
// The steps that every naructl command which writes the profile shares, in the window's order:
// load the profile, check the password against the one read from the sensor, write with the
// window's save operation, then read back and compare.
#include <functional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Session.h"
#include "link/Records.h"

namespace naru::cli {

/// Finds the sensor and loads its profile into the session's records. kExitOk or the failure's
/// exit code (already reported).
[[nodiscard]] int ConnectAndLoadProfile(Session& session);

/// Checks the password from ObtainPassword against the one the sensor gave with its profile, as
/// the window checks what the user types. kExitOk, or kExitPassword (reported) when there is no
/// password or it is not the sensor's.
[[nodiscard]] int CheckPassword(Session& session, const CommandArgs& args);

/// The differences between what was written and what was read back, one short text each
/// ("filterTime: wrote 30, read back 60"); empty when they agree.
using ReadBackCheck = std::function<std::vector<std::string>(const ParameterBlock& written, const ParameterBlock& readBack)>;

/// Writes `block` with the window's save operation (OP_SAVE_PROFILE: every group, the calibration
/// table and the line speed), then, unless --no-verify, loads the profile again and runs `check`.
/// A new line speed is followed: the sensor is looked for again and must have the same serial
/// number. kExitOk with `result` holding what was read back (or `block` with --no-verify);
/// kExitMismatch naming each difference; otherwise the failure's exit code. All reported.
[[nodiscard]] int SaveProfileAndVerify(Session& session, const CommandArgs& args, const ParameterBlock& block,
                                       const ReadBackCheck& check, ParameterBlock& result);

}  // namespace naru::cli
