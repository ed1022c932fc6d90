// naructl password change: the window's "Change Password". The new password comes from standard
// input (after the current one when --password-stdin gives that too), never from an argument.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/PasswordSource.h"
#include "cli/WriteJob.h"
#include "link/Operations.h"
#include "text/CodePage.h"

namespace naru::cli {

namespace {

constexpr std::size_t kPasswordMaxChars = 8;

constexpr std::string_view kAllowEmpty = "--allow-empty";
/// The write job's switches and the one that lets the new password be empty.
constexpr auto kPasswordFlags = [] {
  std::array<std::string_view, std::size(kWriteJobFlags) + 1> flags{};
  std::copy(std::begin(kWriteJobFlags), std::end(kWriteJobFlags), flags.begin());
  flags.back() = kAllowEmpty;
  return flags;
}();

/// The new password in the sensor's code page, checked by the window's rules; nothing (reported)
/// when it breaks one. An empty line is refused unless `allowEmpty`: a script whose variable is
/// unset must not leave the sensor without a password. The message never shows the password or
/// any of its characters.
std::optional<std::string> ReadNewPassword(bool allowEmpty) {
  std::optional<std::string> typed = ReadSecretLine("New password of the sensor: ");
  if (!typed) {
    ReportError(
        "no new password: give it as a line on standard input (after the current one with "
        "--password-stdin)");
    return std::nullopt;
  }
  std::optional<std::string> bytes;
  if (typed->empty() && !allowEmpty) {
    ReportError(
        "the new password is empty; give --allow-empty to leave the sensor without a password; nothing was "
        "written");
  } else if (text::Utf8Length(*typed) > kPasswordMaxChars) {
    ReportError("the new password is longer than 8 characters; nothing was written");
  } else if (text::FindUnstorableChar(*typed)) {
    ReportError(
        "the new password has a character that the sensor cannot hold (it keeps ISO 8859-1 characters, "
        "and no zero character); nothing was written");
  } else {
    bytes = text::Utf8ToCodePage(*typed);
  }
  std::memset(typed->data(), 0, typed->size());
  return bytes;
}

int RunPassword(const CommandArgs& args) {
  if (args.positional.front() != "change") {
    ReportError("password takes 'change', not '" + Printable(args.positional.front()) + "'");
    return kExitUsage;
  }
  auto newPassword = std::make_shared<std::string>();
  WriteJob job;
  job.command = "password change";
  job.op = OP_SAVE_PASSWORD;
  job.verifiedWhat = "the sensor gives the new password back";
  job.beforeConnect = [newPassword, allowEmpty = HasFlag(args, kAllowEmpty)] {
    std::optional<std::string> bytes = ReadNewPassword(allowEmpty);
    if (!bytes) return static_cast<int>(kExitUsage);
    *newPassword = std::move(*bytes);
    return static_cast<int>(kExitOk);
  };
  job.prepare = [newPassword](Session& session) {
    session.link().records.Edit([&](RecordData& d) { SetFieldText(d.params.newPassword, *newPassword); });
    return static_cast<int>(kExitOk);
  };
  job.verify = [](Session& session, const RecordData& intended, std::vector<std::string>& differences) {
    if (const int rc = ReadBackProfile(session, intended, differences); rc != kExitOk) return rc;
    const RecordData readBack = session.link().records.Snapshot();
    if (std::memcmp(readBack.params.password, intended.params.newPassword, sizeof readBack.params.password) != 0)
      differences.emplace_back("password (the sensor still gives another one)");
    return static_cast<int>(kExitOk);
  };
  return RunWriteJob(args, job);
}

}  // namespace

const Command kPasswordCommand{
    .name = "password",
    .usage =
        "password change [--password-stdin] [--allow-empty] [--no-verify] [--json] [--timeout-ms MS] [--first] [--port "
        "COMn | --ports LIST | --all-ports]",
    .summary = "change the sensor's password",
    .details =
        "The new password is one line of standard input: the second line with --password-stdin (the\n"
        "first is the current password), else the first. On a terminal it is asked for without echo.\n"
        "At most 8 characters of ISO 8859-1. An empty line is refused (exit status 2, nothing sent)\n"
        "unless --allow-empty asks for a sensor without a password on purpose. The password the\n"
        "configurator remembers is not changed.\n" NARU_WRITE_JOB_HELP,
    .valueOptions = {},
    .flagOptions = kPasswordFlags,
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunPassword,
};

}  // namespace naru::cli
