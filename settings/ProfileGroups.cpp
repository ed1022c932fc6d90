/*
 * Keeps a table of the saved groups, each a write fmt code, a name and up to three byte runs of
 * RecordData that the sensor interprets, and uses it both to compare a written record with a
 * read-back one and to settle unknown write outcomes. Copying instead follows the save operation's
 * own fmt list and the fmt table's write rows, so it moves every byte each write code sends, while
 * comparison looks only at the runs listed here. GroupName and JoinNames turn the results into the
 * words used in the account of a write.
 */
#include "settings/ProfileGroups.h"

#include <cstddef>
#include <cstring>

#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/Operations.h"

namespace naru::settings {
namespace {

// A run of bytes inside RecordData, given by its offset from the record's start and its length.
struct Span {
  std::size_t offset;
  std::size_t size;
};

// Builds the Span of one member of the record's params, so a table entry follows the member if its
// place or size changes.
#define NARU_FIELD(member) \
  Span { offsetof(RecordData, params.member), sizeof(RecordData::params.member) }

// Slots of `compared` that an entry leaves out are zero-initialised, and SameBytes stops at the
// first span of size zero, so the runs of a group must come before any empty slot.
struct SavedGroup {
  std::uint8_t fmt;
  const char* name;
  /// The bytes that mean something to the sensor; at most three runs.
  Span compared[3];
};

// DifferingGroups reports names in this order. The output settings group compares only three raw
// runs (6 bytes from freqMax, 4 from voltMaxMv, 2 from outputType) rather than whole members.
const SavedGroup kSavedGroups[] = {
    {FMT_SET_OUTPUT_CONFIG,
     "output settings",
     {Span{offsetof(RecordData, params.output.freqMax), 6}, Span{offsetof(RecordData, params.output.voltMaxMv), 4},
      Span{offsetof(RecordData, params.output.outputType), 2}}},
    {FMT_SET_ADDRESS, "network address", {NARU_FIELD(device.address)}},
    {FMT_SET_DEVICE_EXTRA, "extra bytes", {NARU_FIELD(device.extra)}},
    {FMT_SET_FILTER_TIME, "filter time", {NARU_FIELD(transmission.filterTime)}},
    {FMT_SET_CALIB_TABLE, "calibration table", {NARU_FIELD(calib.pointCount), NARU_FIELD(calib.points)}},
    {FMT_SET_MESSAGE_INTERVAL, "message interval", {NARU_FIELD(transmission.messageInterval)}},
    {FMT_SET_TRANSMISSION_MODE, "transmission mode", {NARU_FIELD(transmission.transmissionMode)}},
    {FMT_SET_PREFIX_POSTFIX, "prefix and postfix", {NARU_FIELD(prefix), NARU_FIELD(postfix)}},
    {FMT_SET_AUTOCALIB, "automatic calibration", {NARU_FIELD(device.autocalib)}},
    {FMT_SET_BAUD_RATE, "line speed", {NARU_FIELD(device.sensorBaudRate)}},
};

#undef NARU_FIELD

// Byte views of a record, so that Spans and fmt table rows can address it by offset.
const std::uint8_t* Bytes(const RecordData& d) { return reinterpret_cast<const std::uint8_t*>(&d); }
std::uint8_t* Bytes(RecordData& d) { return reinterpret_cast<std::uint8_t*>(&d); }

// Linear search; nullptr for a code of no saved group, such as the password or the empty and full
// levels.
const SavedGroup* FindSavedGroup(std::uint8_t fmt) {
  for (const SavedGroup& group : kSavedGroups)
    if (group.fmt == fmt) return &group;
  return nullptr;
}

// True when every listed run matches byte for byte; the calibration group, for example, compares
// pointCount and then the points.
bool SameBytes(const SavedGroup& group, const RecordData& a, const RecordData& b) {
  for (const Span& span : group.compared) {
    if (span.size == 0) break;
    if (std::memcmp(Bytes(a) + span.offset, Bytes(b) + span.offset, span.size) != 0) return false;
  }
  return true;
}

// Looks only at major 1 and minor 0 of the firmware version; any patch number counts as 1.0.
bool KeepsItsLineSpeed(const RecordData& d) { return d.params.fwVersion.major == 1 && d.params.fwVersion.minor == 0; }

}  // namespace

void CopySavedGroups(const RecordData& from, RecordData& to) {
  const OperationDesc& save = OperationTable[OP_SAVE_PROFILE];
  for (std::size_t i = 0; i < save.count; ++i) {
    // Authorization is a step of the save but carries no setting, so it is skipped and `to` keeps
    // its own password.
    if (save.fmts[i] == FMT_AUTHORIZE) continue;
    const FmtEntry* row = FindFmt(save.fmts[i], DIR_WRITE);
    // A code with no write row in the fmt table has no region to copy and is passed over.
    if (row == nullptr) continue;
    std::memcpy(Bytes(to) + row->offset, Bytes(from) + row->offset, row->length);
  }
}

std::vector<std::string> DifferingGroups(const RecordData& written, const RecordData& readBack) {
  std::vector<std::string> differing;
  for (const SavedGroup& group : kSavedGroups) {
    // The firmware is taken from `written`; on 1.0 a differing line speed is not reported.
    if (group.fmt == FMT_SET_BAUD_RATE && KeepsItsLineSpeed(written)) continue;
    if (!SameBytes(group, written, readBack)) differing.emplace_back(group.name);
  }
  return differing;
}

std::string GroupName(std::uint8_t fmt) {
  if (const SavedGroup* group = FindSavedGroup(fmt)) return group->name;
  switch (fmt) {
    case FMT_SET_NEW_PASSWORD: return "password";
    case FMT_SET_EMPTY: return "empty level";
    case FMT_SET_FULL: return "full level";
    case FMT_FACTORY_RESET: return "factory values";
    default: return "fmt " + std::to_string(fmt);
  }
}

// Only groups still Unknown change. A group with neither a saved entry nor the new-password code,
// such as an empty level or a factory reset, stays Unknown.
void ResolveByReadBack(WriteOutcome& outcome, const RecordData& sent, const RecordData& readBack) {
  for (GroupOutcome& group : outcome.groups) {
    if (group.state != GroupState::Unknown) continue;
    if (const SavedGroup* saved = FindSavedGroup(group.fmt)) {
      group.state = SameBytes(*saved, sent, readBack) ? GroupState::Written : GroupState::NotWritten;
    } else if (group.fmt == FMT_SET_NEW_PASSWORD) {
      // The password now in `readBack` is compared with the new password that was sent, over the
      // size of the password field.
      const bool isNew =
          std::memcmp(readBack.params.password, sent.params.newPassword, sizeof sent.params.password) == 0;
      group.state = isNew ? GroupState::Written : GroupState::NotWritten;
    }
  }
}

// Example: {"a","b","c"}; i=1 adds ", ", i=2 is the last (i+1 == 3) and adds " and ", giving "a, b
// and c". Two names give "a and b", one gives it alone, none gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace naru::settings
