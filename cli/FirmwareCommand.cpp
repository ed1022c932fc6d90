// naructl firmware: the firmware update of the configurator's dialog, on the command line.

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/JobRecording.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/PortRunner.h"
#include "cli/Session.h"
#include "cli/platform/Terminal.h"
#include "firmware/core/FirmwareSettings.h"
#include "firmware/core/UpgradeWorker.h"
#include "joblog/JobLogPath.h"
#include "joblog/RecoveredSensor.h"
#include "joblog/SensorJobs.h"
#include "link/Operations.h"
#include "link/PortNames.h"

namespace naru::cli {

namespace {

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S - ", &local);
  return text;
}

/// Writes the run's log as the dialog keeps it: time-stamped lines, and one dot per line of the
/// writing pass with a line break after every hundredth. On a terminal a progress bar takes the
/// place of the dots.
class LogReceiver final : public IFirmwareUpdateReceiver {
 public:
  LogReceiver(const FirmwareImageInfoStore& info, bool quiet)
      : info_(info), quiet_(quiet), bar_(platform::IsTerminal(platform::StandardStream::Output)) {}

  void OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) override {
    switch (wParam & 0xFF) {
      case FWU_LINE_COUNT:
        total_ = lParam;
        Log(TimeStamp() + "Firmware size: " + std::to_string(lParam) + " lines \n");
        Log(TimeStamp() + "Validating firmware ... \n");
        break;
      case FWU_BOOTLOADER_FOUND:
        recovering_ = true;
        Log(TimeStamp() + "Found a sensor in its bootloader on COM" + std::to_string(lParam) + " \n");
        break;
      case FWU_READY_TO_PROGRAM: {
        inBootloader_ = true;
        const FirmwareImageInfo image = info_.Get();
        Log(TimeStamp() + "Firmware is valid - version: " + std::to_string(image.major) + "." +
            std::to_string(image.minor) + "." + std::to_string(image.patch) +
            ", Sensor Type: " + FirmwareSensorTypeName(image.sensorType) + "\n");
        if (!recovering_) Log(TimeStamp() + "Reseting the device ... DONE \n");
        Log(TimeStamp() + "Programming... \n");
        break;
      }
      case FWU_LINE_DONE:
        linesDone_ = lParam;
        if (bar_) {
          DrawBar();
        } else {
          Log(lParam % 100 == 0 ? ".\n" : ".");
        }
        break;
      case FWU_SUCCEEDED:
        EndBar();
        Log("\n" + TimeStamp() + " Upgrade firmware sucessfully! \n");
        break;
      case FWU_READ_ERROR:
        EndBar();
        Log(TimeStamp() +
            "Could not read the firmware file: " + std::system_category().message(static_cast<int>(lParam)) + " \n");
        break;
      case FWU_FAILED:
        EndBar();
        if (lParam == UPGRADE_INVALID_FIRMWARE) Log(TimeStamp() + "Invalid firmware \n");
        if (lParam == UPGRADE_STOPPED) Log(TimeStamp() + "Update stopped by the user \n");
        Log(TimeStamp() + "Failed to upgrade firmware! \n");
        break;
      default: break;
    }
  }

  /// True once the run has the sensor in its bootloader (switched, or found by the recovery).
  [[nodiscard]] bool SensorInBootloader() const { return inBootloader_; }

 private:
  void Log(const std::string& text) {
    if (quiet_) return;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
  void DrawBar() {
    if (quiet_ || total_ <= 0) return;
    const std::int64_t width = 40, filled = linesDone_ * width / total_;
    std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(width - filled), ' ') + "] " + std::to_string(linesDone_) +
                      "/" + std::to_string(total_) + " lines";
    Log(bar);
    barShown_ = true;
  }
  void EndBar() {
    if (barShown_) Log("\n");
    barShown_ = false;
  }

  const FirmwareImageInfoStore& info_;
  const bool quiet_;
  const bool bar_;
  bool barShown_ = false;
  bool recovering_ = false;
  bool inBootloader_ = false;
  std::int64_t total_ = 0;
  std::int64_t linesDone_ = 0;
};

/// FILE with an optional --port COMn or --first, or --recover FILE with an optional --port COMn;
/// anything else is a usage error.
bool ParseFirmwareArgs(const CommandArgs& args, UpgradeFwParam& param, std::string& error) {
  const auto recover = args.options.find("--recover");
  param.recover = recover != args.options.end();
  if (param.recover == !args.positional.empty()) {
    error = "give either FILE or --recover FILE";
    return false;
  }
  param.path = param.recover ? recover->second : args.positional.front();
  if (param.recover && HasFlag(args, "--first")) {
    // A sensor in its bootloader answers no search for sensors: there is no list to take the
    // first of, and the recovery already takes the first bootloader it finds.
    error = "--first belongs to an update; --recover looks on --port, or on every port in turn";
    return false;
  }
  if (param.recover && args.port != 0) param.recoveryPort = PortName(args.port);
  return true;
}

/// What a run that ended unfinished leaves behind, and how to go on.
void ReportUnfinished(UpgradeResult result, bool inBootloader, const UpgradeFwParam& param, const std::string& port) {
  if (result == UPGRADE_STOPPED && !inBootloader) {
    ReportError(
        "the firmware update was stopped before the sensor was switched to its bootloader; it still runs "
        "its old firmware");
    return;
  }
  if (result == UPGRADE_STOPPED) {
    ReportError("the firmware update was stopped");
  } else {
    ReportError("firmware update failed: " + std::string(UpgradeResultText(result)) + " (" +
                std::string(UpgradeResultName(result)) + ")");
  }
  if (inBootloader) {
    ReportError("the sensor on " + port +
                " is left in its bootloader and does not run its application until it is "
                "programmed again; recover it with: naructl firmware --recover " +
                Printable(param.path) + " --port " + port);
  }
}

int RunFirmware(const CommandArgs& args) {
  UpgradeFwParam param;
  std::string error;
  if (!ParseFirmwareArgs(args, param, error)) {
    ReportError(error);
    return kExitUsage;
  }
  const auto settings = LoadFirmwareSettings(DefaultFirmwareSettingsSources(), &error);
  if (!settings) {
    ReportError(error);
    return kExitFailure;
  }
  param.settings = *settings;
  // Never the wrong sensor: with several answering and none named, nothing is sent. A recovery
  // looks for a bootloader, which answers no such search, and leaves healthy sensors alone.
  CommandArgs chosenArgs = args;
  if (!param.recover) {
    int chosen = 0;
    if (const int rc = ChooseTheOnlySensor(args, chosen, false); rc != kExitOk) return rc;
    if (chosen != 0) chosenArgs.port = chosen;
  }
  Session session(chosenArgs);
  if (!param.recover) {
    if (const int rc = session.Connect(); rc != kExitOk) return rc;
    // The configurator has read the sensor's identity before the update: the erase depends on
    // its firmware version.
    if (const int rc = session.RunOperation(OP_INIT_DATA); rc != kExitOk) return rc;
  }
  if (!args.json) {
    PrintLine(TimeStamp() + "Firmware path: " + Printable(param.path));
    if (param.recover)
      PrintLine(TimeStamp() + "Looking for a sensor in its bootloader on " +
                (param.recoveryPort.empty() ? std::string("every port") : param.recoveryPort));
  }

  FirmwareImageInfoStore info;
  auto receiver = std::make_shared<LogReceiver>(info, args.json);
  param.window = receiver;
  CFirmwareUpdater updater(session.link(), info);
  // Ctrl-C and SIGTERM stop the run at its next command boundary, which also gives the port back.
  updater.SetStopCondition([] { return interrupt::Requested(); });
  // Logged when the run ends, before its result line (JSON, or where the sensor runs again).
  // The port and serial number of the run, as logged, for the JSON result.
  std::string runPort, runSerial;
  updater.SetRunEndedListener([&runPort, &runSerial](const FirmwareRunReport& report) {
    joblog::Job job = joblog::FirmwareJob(report, "naructl");
    joblog::NameRecoveredSensor(job, joblog::DefaultJobLogPath());
    runPort = job.port;
    runSerial = job.serial;
    RecordJob(std::move(job));
  });
  const UpgradeResult result = updater.UpgradeFirmware(param);
  if (result != UPGRADE_SUCCESS) receiver->OnFirmwareUpdate(FWU_FAILED, result);

  const FirmwareImageInfo image = info.Get();
  const std::string version =
      std::to_string(image.major) + "." + std::to_string(image.minor) + "." + std::to_string(image.patch);
  bool foundAgain = false;
  if (result == UPGRADE_SUCCESS) {
    // As the configurator does after an update: forget the old settings and find the sensor anew.
    session.link().records.Edit([](RecordData& d) { d.params = ParameterBlock{}; });
    foundAgain = session.Connect() == kExitOk;
  }
  if (args.json) {
    JsonObject json;
    // The keys every command's result starts with, then the update's own.
    // A recovery that found no bootloader names the port it was told to look at.
    json.Add("port", runPort.empty() ? param.recoveryPort : runPort)
        .Add("serial", runSerial)
        .Add("result", UpgradeResultName(result));
    json.Add("error", result == UPGRADE_SUCCESS ? std::string() : std::string(UpgradeResultText(result)));
    json.Add("imageVersion", version);
    json.Add("imageSensorType", FirmwareSensorTypeName(image.sensorType));
    if (result == UPGRADE_SUCCESS) json.Add("sensorFoundAgain", foundAgain ? "yes" : "no");
    if (result != UPGRADE_SUCCESS) json.Add("sensorInBootloader", receiver->SensorInBootloader() ? "yes" : "no");
    PrintLine(json.str());
  }
  if (result != UPGRADE_SUCCESS) {
    if (const naru::platform::FileError fileError = updater.LastRunStats().fileError; fileError)
      ReportError(Printable(param.path) + ": " + fileError.Reason());
    ReportUnfinished(result, receiver->SensorInBootloader(), param, session.link().sensor.portName());
    return result == UPGRADE_STOPPED ? kExitInterrupted : kExitFailure;
  }
  if (!args.json) {
    if (foundAgain) PrintLine("Sensor running again on " + session.Where());
    else ReportError("the update succeeded, but the sensor was not found again");
  }
  return kExitOk;
}

constexpr std::string_view kFirmwareOptions[] = {"--recover"};
constexpr std::string_view kFirmwareFlags[] = {"--first"};

}  // namespace

const Command kFirmwareCommand{
    .name = "firmware",
    .usage =
        "firmware FILE [--port COMn | --first] [--json] [--timeout-ms MS] | firmware --recover FILE [--port COMn] "
        "[--json] [--timeout-ms MS]",
    .summary = "replace the sensor's firmware with an encrypted firmware file",
    .details =
        "Validates FILE, switches the sensor to its bootloader, erases it, writes every record and\n"
        "starts the new firmware, logging as the configurator's dialog does. Needs FirmwarePassPhrase\n"
        "and ExpectedCheckLine in ~/.config/naru/firmware.conf or /etc/naru/firmware.conf (or\n"
        "NARU_FW_PASSPHRASE and NARU_FW_CHECKLINE). FILE must be a regular file.\n"
        "Without --port every port is looked at first: when more than one sensor answers, nothing is\n"
        "sent, they are listed and the exit status is 2. --first updates the first sensor that\n"
        "answers, even when there are several.\n"
        "--recover FILE programs a sensor that an interrupted update left in its bootloader (it no\n"
        "longer answers a scan): it is looked for at 115200 bit/s on --port, or on every port in turn,\n"
        "and FILE is written without the switch request. A port whose sensor answers normally is\n"
        "left alone and nothing is sent to it at 115200 bit/s.\n"
        "Ctrl-C or SIGTERM stops the run after the command in progress and says what became of the\n"
        "sensor (exit 130). Exit 0 only when the update succeeded; 2 for wrong usage or several\n"
        "sensors without --port or --first; 3 when no sensor answered.\n"
        "JSON keys: port, serial (empty when unknown), result (UPGRADE_...), error (empty on success),\n"
        "imageVersion, imageSensorType, sensorFoundAgain (success), sensorInBootloader (failure).",
    .valueOptions = kFirmwareOptions,
    .flagOptions = kFirmwareFlags,
    .minPositional = 0,
    .maxPositional = 1,
    .run = RunFirmware,
    .portOptions = PortOptions::One,
};

}  // namespace naru::cli
