#pragma once
// Serves one sensor, or many side by side (--ports, --all-ports), with a command's work.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/PerSensorFile.h"
#include "cli/Session.h"

namespace naru::cli {

/// What a command has to say about one sensor.
struct SensorResult {
  /// The command's keys: they follow port, serial, result and error on the sensor's line, on one
  /// sensor as on many (a key the runner writes itself is dropped).
  JsonObject json;
  /// The lines for one sensor without --json; not printed on many.
  std::vector<std::string> text;
  /// The sensor's serial ID (8 hexadecimal digits) as read before the work; empty on one sensor,
  /// or when the sensor did not give it.
  std::string serial;
  /// The "result" of the sensor's line when the work has a word of its own for it ("partly
  /// written"); empty: ResultName of the exit code.
  std::string result;
  /// On one sensor without --json, the text is printed whatever the exit code (a write's account,
  /// which the user needs most when the write failed); otherwise only on success.
  bool printAlways = false;
};

/// A command's work on a sensor that the session has found, on the session's thread: returns an
/// exit code, reports failures through session.Fail() (never on standard error itself, which
/// many threads share) and fills `result`. Called once per sensor, possibly on several threads at
/// once, so it must not change state shared with other calls.
using SensorWork = std::function<int(Session& session, SensorResult& result)>;

/// Runs `work` on the sensors that `args` asks for; a command opts in to --ports and --all-ports
/// by returning RunOnSensors(args, work) from its run function.
///
/// Without those options: the first sensor found on COM1..COM255, or the one on --port. With
/// --json its line is printed whatever the result, with the same keys as on many ports; its text
/// otherwise, on success (or always, with printAlways). The exit code is the work's.
///
/// With them: each port is searched and served on a thread of its own, with a session of its own.
/// One JSON line per sensor as it finishes, {"port","serial","result","error", then the work's
/// keys} ("result" the work's own word when it has one), and a last line
/// {"summary":true,"ports","sensors","noSensor","ok","failed","interrupted","wallMs","exitCode"}
/// ("sensors" counts the sensors that answered, "noSensor" the named ports where none did). With
/// --ports each named port has a line ("no-sensor" when none answered: no failure); with
/// --all-ports only the ports where a sensor answered, and the ports that could not be opened
/// are named on standard error with their fix. An interrupt (Ctrl-C, termination, hang-up, a
/// closed output) stops every port after its exchange in progress; a write reads back what it
/// left and each sensor still gets its line. The exit code is CombinedExitCode's.
///
/// With `claims` (a command that saves a file per sensor), the runner tells it how many ports
/// there are and when each port's thread is done, so that the work can claim its file and wait
/// for every other port's claim before it writes (PerSensorFileClaims).
[[nodiscard]] int RunOnSensors(const CommandArgs& args, const SensorWork& work, PerSensorFileClaims* claims = nullptr);

/// For a command that writes, so that it never writes to a sensor other than the one meant:
/// without --port, --ports, --all-ports or --first, every port present is looked at once, side by
/// side. `chosen` is the one port where a sensor answered, or 0 when none did (the usual search
/// for the sensor follows) or when the options name the sensor already. kExitUsage (reported,
/// with the sensors found) when more than one sensor answered; kExitInterrupted on an interrupt.
/// `takesManyPorts`: whether the refusal may suggest --ports (not for a command of one sensor).
[[nodiscard]] int ChooseTheOnlySensor(const CommandArgs& args, int& chosen, bool takesManyPorts = true);

/// The exit code of a run on many sensors from the codes of the sensors that have a line: 130
/// when an interrupt stopped a port; otherwise the highest, so that the most specific problem
/// wins (6 partly written, 5 password, 4 read-back mismatch, 3 no sensor on a named port, 1
/// failure) and 0 only when every sensor succeeded; 3 when there was no sensor at all.
[[nodiscard]] int CombinedExitCode(std::span<const int> sensorCodes, bool interrupted);

/// The "result" of a sensor's line for its exit code: "ok", "failed", "no-sensor", "mismatch",
/// "password", "partly written" or "interrupted".
[[nodiscard]] std::string_view ResultName(int exitCode) noexcept;

}  // namespace naru::cli
