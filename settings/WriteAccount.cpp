/*
 * Puts a WriteOutcome into words by sorting its groups by state and naming them through GroupName
 * and JoinNames. AccountLines fixes the order of the lines, AccountText joins them into one line,
 * and RefusalText gives the refusal alone.
 */
#include "settings/WriteAccount.h"

#include "settings/ProfileGroups.h"

namespace naru::settings {
namespace {

// Names keep the order of outcome.groups, and a name that occurs twice is listed twice.
std::vector<std::string> NamesIn(const WriteOutcome& outcome, GroupState state) {
  std::vector<std::string> names;
  for (const GroupOutcome& group : outcome.groups)
    if (group.state == state) names.push_back(GroupName(group.fmt));
  return names;
}

std::string RefusedNames(const WriteOutcome& outcome) {
  std::vector<std::string> names;
  for (const GroupOutcome& group : outcome.groups) {
    if (group.state != GroupState::Refused) continue;
    // A group refused at authorization is named as the password whatever its fmt, and every
    // refusal carries the sensor's status code.
    const std::string what = group.authorizationRefused ? "the password" : GroupName(group.fmt);
    names.push_back(what + " (status " + std::to_string(group.status) + ")");
  }
  return JoinNames(names);
}

}  // namespace

std::vector<std::string> AccountLines(const WriteOutcome& outcome) {
  std::vector<std::string> lines;
  if (const auto written = NamesIn(outcome, GroupState::Written); !written.empty())
    lines.push_back("Written: " + JoinNames(written) + ".");
  // FirstRefusal decides whether the line appears; RefusedNames then lists every Refused group,
  // not only the first.
  if (outcome.FirstRefusal() != nullptr) lines.push_back("Refused by the sensor: " + RefusedNames(outcome) + ".");
  if (const auto notWritten = NamesIn(outcome, GroupState::NotWritten); !notWritten.empty())
    lines.push_back("Not written: " + JoinNames(notWritten) + ".");
  if (const auto unknown = NamesIn(outcome, GroupState::Unknown); !unknown.empty())
    lines.push_back("Unknown (sent, but no answer came; the sensor may hold the old or the new value): " +
                    JoinNames(unknown) + ".");
  return lines;
}

std::string AccountText(const WriteOutcome& outcome) {
  std::string text;
  // Lines are joined by single spaces, with none in front of the first.
  for (const std::string& line : AccountLines(outcome)) text += (text.empty() ? "" : " ") + line;
  return text;
}

std::string RefusalText(const WriteOutcome& outcome) {
  if (outcome.FirstRefusal() == nullptr) return {};
  return "refused by the sensor: " + RefusedNames(outcome);
}

}  // namespace naru::settings
