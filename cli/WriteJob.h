#pragma once
// One write to the sensor, the way every writing command of naructl runs it: confirmation, the
// password, the search for the sensor, the load of its settings and the password check, the
// write, the read back and comparison, and the report. Nothing is written before the password
// matched the one read from the sensor. Every job ends in FinishWriteJob, the one place that
// reports its outcome (and where a job log can take it).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Command.h"
#include "cli/PortRunner.h"
#include "cli/Session.h"
#include "link/Records.h"

namespace naru::cli {

struct WriteJob {
  /// The command, as reports name it ("write-config").
  std::string_view command;
  /// The operation that writes (OP_SAVE_PROFILE, OP_SET_EMPTY, ...).
  std::uint8_t op = 0;
  /// Asked on the terminal before anything else; empty: no question. Without a terminal the job
  /// needs --yes.
  std::string confirmQuestion;
  /// Runs before the sensor is looked for, after the password was obtained: reads and checks
  /// what the command needs (a file, a new password). kExitOk to go on, else the exit code with
  /// the error already reported. May be empty.
  std::function<int()> beforeConnect;
  /// Runs once the sensor's settings are loaded and the password matched: puts into the records
  /// what `op` sends, and may read more from the sensor. Same contract as beforeConnect.
  std::function<int(Session&)> prepare;
  /// Runs after the write unless --no-verify: reads back and names in `differences` what the
  /// sensor keeps otherwise than `intended` (the records as the write sent them). kExitOk, or the
  /// exit code of a read back that failed (reported).
  std::function<int(Session&, const RecordData& intended, std::vector<std::string>& differences)> verify;
  /// Runs after a job that succeeded, once the standard result is in `result`: adds what the
  /// command has to say about the sensor's settings, `written` being those read back (or, with
  /// --no-verify, those written). May be empty.
  std::function<void(Session&, const RecordData& written, SensorResult& result)> report;
  /// What a successful verification showed, for the report ("read back and compared").
  std::string_view verifiedWhat = "read back and compared";
};

/// The switches every writing command takes.
inline constexpr std::string_view kWriteJobFlags[] = {"--password-stdin", "--no-verify", "--yes"};

/// The lines of --help that every writing command shares.
#define NARU_WRITE_JOB_HELP                                                                                   \
  "The password: one line of standard input with --password-stdin, else NARU_PASSWORD, else the one the\n"    \
  "configurator window remembers for this user; never an argument. It is checked against the password read\n" \
  "from the sensor before anything is written.\n"                                                             \
  "  --password-stdin  read the password from the first line of standard input\n"                             \
  "  --no-verify       do not read back and compare after the write\n"                                        \
  "  --yes             do not ask for confirmation (needed without a terminal)\n"                             \
  "Exit status: 0 written (and verified), 1 failed, 2 usage or no confirmation, 3 no sensor, 4 read back\n"   \
  "differs, 5 no password or a wrong one.\n"                                                                  \
  "JSON keys: command, port, serialId, result (\"ok\"), verified (true or false)."

/// Runs `job` to its end on the sensor, or on each sensor of --ports/--all-ports side by side
/// (confirmation, password and the command's own checks once, before any sensor); returns the
/// exit code.
[[nodiscard]] int RunWriteJob(const CommandArgs& args, const WriteJob& job);

/// What became of a job once it reached the sensor, for FinishWriteJob.
struct WriteJobOutcome {
  int exitCode = kExitFailure;
  std::string port;      ///< "COM3 at 19200 bit/s"
  std::string portName;  ///< "COM3"
  std::uint32_t serialId = 0;
  bool verified = false;
  std::vector<std::string> differences;
  std::string error;          ///< why a job that reached the sensor failed, for the job log
  ParameterBlock before{};    ///< the settings as loaded before the write
  ParameterBlock intended{};  ///< the settings as the write sent them
};

/// Logs the job, reports the outcome (the result for `result`, or the error of a mismatch through
/// the session) and returns its exit code.
int FinishWriteJob(Session& session, const WriteJob& job, const WriteJobOutcome& outcome, SensorResult& result);

/// Asks `question` on the terminal unless --yes was given. kExitOk to go on; kExitUsage without
/// --yes and without a terminal (standard input and error); kExitFailure when the answer was not
/// yes. Reports why it stops.
[[nodiscard]] int Confirm(const CommandArgs& args, std::string_view question);

/// Reads the settings back from the sensor: first looks for it again when the write changed its
/// line speed, then loads the profile. A sensor with another serial number than `intended` is
/// named in `differences`. kExitOk or the failed step's exit code.
[[nodiscard]] int ReadBackProfile(Session& session, const RecordData& intended, std::vector<std::string>& differences);

/// ReadBackProfile, then names each group of the window's save that the sensor keeps otherwise
/// than `intended`: the read back of the commands that write the whole profile.
[[nodiscard]] int ReadBackSavedGroups(Session& session, const RecordData& intended,
                                      std::vector<std::string>& differences);

}  // namespace naru::cli
