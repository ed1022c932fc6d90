#include "joblog/SensorJobs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>

#include "firmware/core/UpgradeResult.h"
#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/Operations.h"
#include "text/CodePage.h"
#include "text/Numbers.h"

namespace naru::joblog {
namespace {

constexpr const char* kForm = "Sensor Configurations";
constexpr const char* kSelection = "Parameter selection";
constexpr const char* kComPort = "Com Port Settings";
constexpr const char* kTable = "Calibration table";

constexpr const char* kOutputTypes[] = {"Analog", "Freq"};
constexpr const char* kTransmissionModes[] = {"OFF", "HEX", "ASCII", "ASCII-EXT", "ASCII-EXT-DVT"};
constexpr const char* kAutocalib[] = {"Disable", "Enable"};
constexpr const char* kParameterSelections[] = {"Units (0-4095)", "Volume (liter)", "Level (mm)", "Volume (%)"};

/// The list entry the window shows for a code; a code outside the list as its number.
std::string ListText(std::span<const char* const> names, unsigned code) {
  return code < names.size() ? names[code] : std::to_string(code);
}

/// Volts as the window shows them: "8.25 V".
std::string VoltText(unsigned mv) { return text::FormatNumber(static_cast<float>(mv) / 1000.0F) + " V"; }
std::string HertzText(unsigned hz) { return std::to_string(hz) + " Hz"; }

bool ShowsHertz(const ParameterBlock& block) { return block.output.outputType != 0; }

/// A level as the window shows it for the block's own output type: volts, or hertz.
std::string LevelText(const ParameterBlock& block, bool max) {
  if (ShowsHertz(block)) return HertzText(max ? block.output.freqMax : block.output.freqMin);
  return VoltText(max ? block.output.voltMaxMv : block.output.voltMinMv);
}

std::string PointText(const CalibTable& table, int index) {
  if (index >= std::min<int>(table.pointCount, kCalibPointsMax)) return "";
  const CalibPoint& point = table.points[index];
  return std::to_string(point.liters) + " L / " + std::to_string(point.data);
}

/// Bytes in upper-case hexadecimal, separated by blanks: "01 A0 FF".
std::string HexText(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

const std::uint8_t* Bytes(const ParameterBlock& block) { return reinterpret_cast<const std::uint8_t*>(&block); }

/// Every group that a save sends, with the form's part its raw row belongs to and that row's
/// name. The bytes of a group are where FmtTable says (the parameter block starts the records).
struct SavedGroup {
  std::uint8_t fmt;
  const char* formGroup;
  std::string_view rawName;
};
constexpr SavedGroup kSavedGroups[] = {
    {FMT_SET_OUTPUT_CONFIG, kForm, "outputConfigBytes"},
    {FMT_SET_ADDRESS, kForm, "addressBytes"},
    {FMT_SET_DEVICE_EXTRA, kForm, "extraBytes"},
    {FMT_SET_FILTER_TIME, kForm, "filterTimeBytes"},
    {FMT_SET_CALIB_TABLE, kTable, "calibTableBytes"},
    {FMT_SET_MESSAGE_INTERVAL, kForm, "messageIntervalBytes"},
    {FMT_SET_TRANSMISSION_MODE, kForm, "transmissionModeBytes"},
    {FMT_SET_PREFIX_POSTFIX, kForm, "prefixPostfixBytes"},
    {FMT_SET_AUTOCALIB, kForm, "autocalibBytes"},
    {FMT_SET_BAUD_RATE, kComPort, "baudRateBytes"},
};
static_assert(offsetof(RecordData, params) == 0, "FmtTable's offsets of the settings are parameter block offsets");

/// The bytes of one parameter block that the named rows show exactly. A byte shown in either
/// block needs no raw row: a change of it changes a named row's text (a byte shown in one block
/// only, a point past the other's count or a character past the other's text, changes the count
/// or the text too).
using Shown = std::array<bool, sizeof(ParameterBlock)>;

void MarkShown(Shown& shown, std::size_t offset, std::size_t size) {
  for (std::size_t i = offset; i < offset + size && i < shown.size(); ++i) shown[i] = true;
}
#define NARU_MARK(shown, member) MarkShown(shown, offsetof(ParameterBlock, member), sizeof(ParameterBlock::member))

Shown ShownBytes(const ParameterBlock& p) {
  Shown shown{};
  // Both output types' levels have rows (levelMin/levelMax for the type shown, the other type's
  // own rows where the form does not show it), so every level byte is shown.
  NARU_MARK(shown, output.freqMax);
  NARU_MARK(shown, output.freqMin);
  NARU_MARK(shown, output.voltMaxMv);
  NARU_MARK(shown, output.voltMinMv);
  NARU_MARK(shown, output.actualLength);
  NARU_MARK(shown, output.outputType);
  NARU_MARK(shown, output.parameterSelection);
  NARU_MARK(shown, device.address);
  NARU_MARK(shown, device.extra);
  NARU_MARK(shown, device.autocalib);
  NARU_MARK(shown, device.sensorBaudRate);
  NARU_MARK(shown, transmission.filterTime);
  NARU_MARK(shown, transmission.messageInterval);
  NARU_MARK(shown, transmission.transmissionMode);
  // A text shows its characters and the zero that ends it; the bytes after that zero do not show.
  const auto text = [&](std::size_t offset, const char* field, std::size_t size) {
    MarkShown(shown, offset, std::min(FieldText(field, size).size() + 1, size));
  };
  text(offsetof(ParameterBlock, prefix), p.prefix, sizeof p.prefix);
  text(offsetof(ParameterBlock, postfix), p.postfix, sizeof p.postfix);
  // The points past the count do not show.
  NARU_MARK(shown, calib.pointCount);
  MarkShown(shown, offsetof(ParameterBlock, calib.points),
            static_cast<std::size_t>(std::min<int>(p.calib.pointCount, kCalibPointsMax)) * sizeof(CalibPoint));
  return shown;
}
#undef NARU_MARK

/// Adds the group's raw row when bytes of it differ that no named row shows in either block: those
/// bytes in runs, each at its offset in the group's bytes as sent, "+4: 00 00; +12: 07".
void RawRow(std::vector<Change>& changes, const SavedGroup& group, const ParameterBlock& a, const ParameterBlock& b,
            const Shown& shownA, const Shown& shownB) {
  const FmtEntry* entry = FindFmt(group.fmt, DIR_WRITE);
  if (entry == nullptr || entry->offset + entry->length > sizeof(ParameterBlock)) return;
  const auto hidden = [&](std::size_t at) { return !shownA[at] && !shownB[at] && Bytes(a)[at] != Bytes(b)[at]; };
  std::string oldText, newText;
  const std::size_t end = std::size_t{entry->offset} + entry->length;
  for (std::size_t at = entry->offset; at < end;) {
    if (!hidden(at)) {
      ++at;
      continue;
    }
    std::size_t runEnd = at;
    while (runEnd < end && hidden(runEnd)) ++runEnd;
    const std::string place = "+" + std::to_string(at - entry->offset) + ": ";
    const std::string separator = oldText.empty() ? "" : "; ";
    oldText += separator + place + HexText(Bytes(a) + at, runEnd - at);
    newText += separator + place + HexText(Bytes(b) + at, runEnd - at);
    at = runEnd;
  }
  if (!oldText.empty())
    changes.push_back({group.formGroup, std::string(group.rawName), std::move(oldText), std::move(newText), {}});
}

void Compare(std::vector<Change>& changes, const char* group, const char* name, std::string oldValue,
             std::string newValue) {
  if (oldValue != newValue) changes.push_back({group, name, std::move(oldValue), std::move(newValue), {}});
}

}  // namespace

std::vector<Change> SettingsChanges(const ParameterBlock& a, const ParameterBlock& b) {
  std::vector<Change> changes;
  const auto each = [&](const char* group, const char* name, auto&& show) {
    Compare(changes, group, name, show(a), show(b));
  };
  each(kForm, "levelMin", [](const ParameterBlock& p) { return LevelText(p, false); });
  each(kForm, "levelMax", [](const ParameterBlock& p) { return LevelText(p, true); });
  // The levels of the output type the form does not show (in either block) are sent all the same.
  if (ShowsHertz(a) || ShowsHertz(b)) {
    each(kForm, "analogLevelMin", [](const ParameterBlock& p) { return VoltText(p.output.voltMinMv); });
    each(kForm, "analogLevelMax", [](const ParameterBlock& p) { return VoltText(p.output.voltMaxMv); });
  }
  if (!ShowsHertz(a) || !ShowsHertz(b)) {
    each(kForm, "freqLevelMin", [](const ParameterBlock& p) { return HertzText(p.output.freqMin); });
    each(kForm, "freqLevelMax", [](const ParameterBlock& p) { return HertzText(p.output.freqMax); });
  }
  each(kForm, "outputType", [](const ParameterBlock& p) { return ListText(kOutputTypes, p.output.outputType); });
  each(kForm, "filterTime", [](const ParameterBlock& p) { return std::to_string(p.transmission.filterTime); });
  each(kForm, "transmissionMode",
       [](const ParameterBlock& p) { return ListText(kTransmissionModes, p.transmission.transmissionMode); });
  each(kForm, "prefix", [](const ParameterBlock& p) { return text::CodePageToUtf8(FieldText(p.prefix)); });
  each(kForm, "postfix", [](const ParameterBlock& p) { return text::CodePageToUtf8(FieldText(p.postfix)); });
  each(kForm, "messageInterval",
       [](const ParameterBlock& p) { return std::to_string(p.transmission.messageInterval); });
  // The sensor keeps tenths of a millimetre; whole millimetres show as the window shows them.
  each(kForm, "actualLength",
       [](const ParameterBlock& p) { return text::FormatNumber(static_cast<float>(p.output.actualLength) / 10.0F); });
  each(kForm, "address", [](const ParameterBlock& p) { return std::to_string(p.device.address); });
  each(kForm, "autocalib", [](const ParameterBlock& p) { return ListText(kAutocalib, p.device.autocalib); });
  // Bytes the program does not interpret, sent back as they are.
  each(kForm, "extra", [](const ParameterBlock& p) { return HexText(p.device.extra, sizeof p.device.extra); });
  each(kSelection, "parameterSelection",
       [](const ParameterBlock& p) { return ListText(kParameterSelections, p.output.parameterSelection); });
  each(kComPort, "baudRate", [](const ParameterBlock& p) { return std::to_string(p.device.sensorBaudRate); });
  each(kTable, "pointCount", [](const ParameterBlock& p) { return std::to_string(p.calib.pointCount); });
  const int points = std::min<int>(std::max(a.calib.pointCount, b.calib.pointCount), kCalibPointsMax);
  for (int i = 0; i < points; ++i) {
    const std::string name = "point" + std::to_string(i + 1);
    Compare(changes, kTable, name.c_str(), PointText(a.calib, i), PointText(b.calib, i));
  }
  // Whatever else a save sends and no row above shows: reserved bytes, the bytes after a text's
  // end, the points past the count.
  const Shown shownA = ShownBytes(a), shownB = ShownBytes(b);
  for (const SavedGroup& group : kSavedGroups) RawRow(changes, group, a, b, shownA, shownB);
  return changes;
}

Job FirmwareJob(const FirmwareRunReport& report, std::string_view program) {
  Job job;
  job.program = program;
  job.operation = report.recover ? kOpFirmwareRecovery : kOpFirmwareUpdate;
  job.port = report.port;
  if (report.identityKnown) job.serial = SerialText(report.serial);
  job.result = report.result == UPGRADE_SUCCESS       ? kResultOk
               : report.result == UPGRADE_STOPPED     ? kResultStopped
               : report.result == UPGRADE_SENSOR_LOST ? kResultLost
                                                      : kResultFailed;
  if (report.result != UPGRADE_SUCCESS) job.error = UpgradeResultText(report.result);
  // Said in the entry, because only a recovery brings such a sensor back (and it looks here for
  // whose sensor that is).
  if (report.leftInBootloader && report.result != UPGRADE_SUCCESS)
    job.error += std::string("; ") + std::string(kLeftInBootloader);
  if (report.imageKnown) {
    const auto version = [](unsigned major, unsigned minor, unsigned patch) {
      return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    };
    job.Changed(
        "Firmware", "version",
        report.identityKnown ? version(report.versionBefore[0], report.versionBefore[1], report.versionBefore[2]) : "",
        version(report.image.major, report.image.minor, report.image.patch));
  }
  return job;
}

namespace {

/// The write code whose group carries the setting of that name; 0 for none.
std::uint8_t GroupOfSetting(std::string_view name) {
  struct Row {
    std::string_view name;
    std::uint8_t fmt;
  };
  static constexpr Row kRows[] = {
      {"levelMin", FMT_SET_OUTPUT_CONFIG},
      {"levelMax", FMT_SET_OUTPUT_CONFIG},
      {"analogLevelMin", FMT_SET_OUTPUT_CONFIG},
      {"analogLevelMax", FMT_SET_OUTPUT_CONFIG},
      {"freqLevelMin", FMT_SET_OUTPUT_CONFIG},
      {"freqLevelMax", FMT_SET_OUTPUT_CONFIG},
      {"outputType", FMT_SET_OUTPUT_CONFIG},
      {"actualLength", FMT_SET_OUTPUT_CONFIG},
      {"parameterSelection", FMT_SET_OUTPUT_CONFIG},
      {"filterTime", FMT_SET_FILTER_TIME},
      {"transmissionMode", FMT_SET_TRANSMISSION_MODE},
      {"prefix", FMT_SET_PREFIX_POSTFIX},
      {"postfix", FMT_SET_PREFIX_POSTFIX},
      {"messageInterval", FMT_SET_MESSAGE_INTERVAL},
      {"address", FMT_SET_ADDRESS},
      {"autocalib", FMT_SET_AUTOCALIB},
      {"baudRate", FMT_SET_BAUD_RATE},
      {"extra", FMT_SET_DEVICE_EXTRA},
      {"pointCount", FMT_SET_CALIB_TABLE},
      {"password", FMT_SET_NEW_PASSWORD},
  };
  for (const Row& row : kRows)
    if (row.name == name) return row.fmt;
  for (const SavedGroup& group : kSavedGroups)
    if (group.rawName == name) return group.fmt;
  if (name.substr(0, 5) == "point") return FMT_SET_CALIB_TABLE;  // point1 .. point30
  return 0;
}

}  // namespace

void StampStates(std::vector<Change>& changes, const WriteOutcome& outcome) {
  for (Change& change : changes) {
    const GroupOutcome* group = outcome.Find(GroupOfSetting(change.name));
    change.state = std::string(StateText(group != nullptr ? group->state : GroupState::NotWritten));
  }
}

std::string_view ResultOf(const WriteOutcome& outcome, bool readBackDiffers) {
  const GroupOutcome* refusal = outcome.FirstRefusal();
  if (refusal != nullptr && refusal->authorizationRefused && outcome.NothingWritten()) return kResultRefused;
  // A stop that came while the last group was in flight can still leave every group written.
  if (outcome.AllWritten() && !outcome.groups.empty()) return readBackDiffers ? kResultMismatch : kResultOk;
  if (outcome.NothingWritten()) return outcome.stopped ? kResultStopped : kResultFailed;
  return kResultPartlyWritten;
}

std::string_view WriteOperationName(std::uint8_t op) {
  switch (op) {
    case OP_SAVE_PROFILE:
    case OP_SAVE_PROFILE_KEEP_BAUD: return kOpSaveProfile;
    case OP_SAVE_PASSWORD: return kOpSavePassword;
    case OP_SET_EMPTY: return kOpSetEmpty;
    case OP_SET_FULL: return kOpSetFull;
    case OP_FACTORY_RESET: return kOpFactoryReset;
    default: return {};
  }
}

}  // namespace naru::joblog
