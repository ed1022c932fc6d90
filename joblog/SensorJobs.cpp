#include "joblog/SensorJobs.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "firmware/core/UpgradeResult.h"
#include "link/Codes.h"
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

/// A level as the window shows it for the block's own output type: volts, or hertz.
std::string LevelText(const ParameterBlock& block, bool max) {
  if (block.output.outputType != 0) return std::to_string(max ? block.output.freqMax : block.output.freqMin) + " Hz";
  const unsigned mv = max ? block.output.voltMaxMv : block.output.voltMinMv;
  return text::FormatNumber(static_cast<float>(mv) / 1000.0F) + " V";
}

std::string PointText(const CalibTable& table, int index) {
  if (index >= std::min<int>(table.pointCount, kCalibPointsMax)) return "";
  const CalibPoint& point = table.points[index];
  return std::to_string(point.liters) + " L / " + std::to_string(point.data);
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
  each(kForm, "outputType", [](const ParameterBlock& p) { return ListText(kOutputTypes, p.output.outputType); });
  each(kForm, "filterTime", [](const ParameterBlock& p) { return std::to_string(p.transmission.filterTime); });
  each(kForm, "transmissionMode",
       [](const ParameterBlock& p) { return ListText(kTransmissionModes, p.transmission.transmissionMode); });
  each(kForm, "prefix", [](const ParameterBlock& p) { return text::CodePageToUtf8(FieldText(p.prefix)); });
  each(kForm, "postfix", [](const ParameterBlock& p) { return text::CodePageToUtf8(FieldText(p.postfix)); });
  each(kForm, "messageInterval",
       [](const ParameterBlock& p) { return std::to_string(p.transmission.messageInterval); });
  // The sensor keeps tenths of a millimetre; the window shows whole millimetres.
  each(kForm, "actualLength", [](const ParameterBlock& p) { return std::to_string(p.output.actualLength / 10); });
  each(kForm, "address", [](const ParameterBlock& p) { return std::to_string(p.device.address); });
  each(kForm, "autocalib", [](const ParameterBlock& p) { return ListText(kAutocalib, p.device.autocalib); });
  each(kSelection, "parameterSelection",
       [](const ParameterBlock& p) { return ListText(kParameterSelections, p.output.parameterSelection); });
  each(kComPort, "baudRate", [](const ParameterBlock& p) { return std::to_string(p.device.sensorBaudRate); });
  each(kTable, "pointCount", [](const ParameterBlock& p) { return std::to_string(p.calib.pointCount); });
  const int points = std::min<int>(std::max(a.calib.pointCount, b.calib.pointCount), kCalibPointsMax);
  for (int i = 0; i < points; ++i) {
    const std::string name = "point" + std::to_string(i + 1);
    Compare(changes, kTable, name.c_str(), PointText(a.calib, i), PointText(b.calib, i));
  }
  return changes;
}

Job FirmwareJob(const FirmwareRunReport& report, std::string_view program) {
  Job job;
  job.program = program;
  job.operation = report.recover ? kOpFirmwareRecovery : kOpFirmwareUpdate;
  job.port = report.port;
  if (report.identityKnown) job.serial = SerialText(report.serial);
  job.result = report.result == UPGRADE_SUCCESS   ? kResultOk
               : report.result == UPGRADE_STOPPED ? kResultStopped
                                                  : kResultFailed;
  if (report.result != UPGRADE_SUCCESS) job.error = UpgradeResultText(report.result);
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
  if (outcome.AllWritten() && !outcome.groups.empty() && !outcome.stopped)
    return readBackDiffers ? kResultMismatch : kResultOk;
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
