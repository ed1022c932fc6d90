#pragma once
// naructl table thin IN.csv OUT.csv [--points N]: a long calibration capture thinned to the
// sensor's table, without a sensor.
#include "cli/Command.h"

namespace naru::cli {

/// Runs `table thin` with its arguments after "table": "thin", IN and OUT.
[[nodiscard]] int RunTableThin(const CommandArgs& args);

}  // namespace naru::cli
