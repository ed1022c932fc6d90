#pragma once
// One write to the sensor, the way every writing command of naructl runs it: confirmation, the
// password, the search for the sensor, the load of its settings and the password check, the
// write, the read back and comparison, and the report. Nothing is written before the password
// matched the one read from the sensor. Every write ends with an account per setting of what
// the sensor holds (written, not written or unknown): after a failure or an interrupt what the
// sensor answered is completed by a read back. The account is printed, returned as the exit
// status and logged, the same way in every mode.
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
  /// The job log's name of the job; empty: the operation's ("save profile").
  std::string_view loggedOperation;
};

/// The switches every writing command takes; those that ask before writing take --yes as well.
inline constexpr std::string_view kWriteJobFlags[] = {"--password-stdin", "--no-verify", "--first"};
inline constexpr std::string_view kAskingWriteJobFlags[] = {"--password-stdin", "--no-verify", "--first", "--yes"};

/// The lines of --help that every writing command shares.
#define NARU_WRITE_JOB_HELP_HEAD                                                                              \
  "The password: one line of standard input with --password-stdin, else NARU_PASSWORD, else the one the\n"    \
  "configurator window remembers for this user; never an argument. It is checked against the password read\n" \
  "from the sensor before anything is written.\n"                                                             \
  "Without --port, --ports or --all-ports every port is looked at first: when more than one sensor\n"         \
  "answers, nothing is written, they are listed and the exit status is 2.\n"                                  \
  "  --password-stdin  read the password from the first line of standard input\n"                             \
  "  --no-verify       do not read back and compare after the write\n"                                        \
  "  --first           write to the first sensor that answers, even when there are several\n"
#define NARU_WRITE_JOB_HELP_TAIL                                                                          \
  "Exit status: 0 written (verified unless --no-verify or the read back failed: see \"verified\"),\n"     \
  "1 nothing written, 2 usage, several sensors without --port/--first, or a question declined,\n"         \
  "3 no sensor, 4 read back differs, 5 no password or a wrong one (or the sensor refused it),\n"          \
  "6 partly written: some settings are on the sensor, others not\n"                                       \
  "or unknown, 130 interrupted (Ctrl-C, termination, hang-up, closed output: the write stops after the\n" \
  "exchange in progress, what reached the sensor is read back and logged; a second signal skips the\n"    \
  "read back). A refusal names the setting and the sensor's status.\n"                                    \
  "Text: the result, then what was written, refused, not written and unknown. JSON: one line whatever\n"  \
  "the result, with --ports as well: port, serial, result (ok, partly written, failed, mismatch,\n"       \
  "refused, stopped, interrupted, no-sensor, usage), error, command, verified (true or false), account\n" \
  "(the same words as the text), changes (an array of objects with group, name, old, new and state:\n"    \
  "written, not written or unknown). The job log keeps the same result and changes."
/// For a command that writes without asking.
#define NARU_WRITE_JOB_HELP NARU_WRITE_JOB_HELP_HEAD NARU_WRITE_JOB_HELP_TAIL
/// For a command that asks before it writes.
#define NARU_ASKING_WRITE_JOB_HELP                                                          \
  NARU_WRITE_JOB_HELP_HEAD                                                                  \
  "  --yes             do not ask for confirmation (needed without a terminal; declining\n" \
  "                    is exit status 2)\n" NARU_WRITE_JOB_HELP_TAIL

/// Runs `job` to its end on the sensor, or on each sensor of --ports/--all-ports side by side
/// (confirmation, password and the command's own checks once, before any sensor); returns the
/// exit code.
[[nodiscard]] int RunWriteJob(const CommandArgs& args, const WriteJob& job);

/// Asks `question` on the terminal unless --yes was given. kExitOk to go on; kExitUsage without
/// --yes and without a terminal (standard input and error), and when the answer was not yes. Reports why it stops.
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
