// naructl firmware: the firmware update of the configurator's dialog, on the command line.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "firmware/FirmwareSettings.h"
#include "firmware/UpgradeWorker.h"
#include "link/Operations.h"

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
/// place of the dots. The run's last notification wakes the command waiting for it through a
/// pipe, which the wait for an interrupt watches as well.
class LogReceiver final : public IFirmwareUpdateReceiver {
 public:
  LogReceiver(const FirmwareImageInfoStore& info, bool quiet) : info_(info), quiet_(quiet), bar_(::isatty(1) == 1) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~LogReceiver() override {
    for (const int fd : pipe_)
      if (fd >= 0) ::close(fd);
  }
  LogReceiver(const LogReceiver&) = delete;
  LogReceiver& operator=(const LogReceiver&) = delete;

  void OnFirmwareUpdate(std::uint32_t wParam, std::int64_t lParam) override {
    LogNotification(wParam, lParam);
    const std::uint8_t what = wParam & 0xFF;
    if (what == FWU_READY_TO_PROGRAM) sensorTouched_.store(true);
    if (what == FWU_SUCCEEDED || what == FWU_FAILED) {
      result_.store(what == FWU_SUCCEEDED ? int{UPGRADE_SUCCESS} : static_cast<int>(lParam));
      if (pipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);
      }
    }
  }

  /// The run's UpgradeResult once it has ended, kRunning before.
  [[nodiscard]] int Result() const { return result_.load(); }
  /// True once the sensor has been switched to its bootloader.
  [[nodiscard]] bool SensorTouched() const { return sensorTouched_.load(); }
  [[nodiscard]] int WakeFd() const noexcept { return pipe_[0]; }

  static constexpr int kRunning = -1;

 private:
  void LogNotification(std::uint32_t wParam, std::int64_t lParam) {
    switch (wParam & 0xFF) {
      case FWU_LINE_COUNT:
        total_ = lParam;
        Log(TimeStamp() + "Firmware size: " + std::to_string(lParam) + " lines \n");
        Log(TimeStamp() + "Validating firmware ... \n");
        break;
      case FWU_READY_TO_PROGRAM: {
        const FirmwareImageInfo image = info_.Get();
        Log(TimeStamp() + "Firmware is valid - version: " + std::to_string(image.major) + "." +
            std::to_string(image.minor) + "." + std::to_string(image.patch) +
            ", Sensor Type: " + FirmwareSensorTypeName(image.sensorType) + "\n");
        Log(TimeStamp() + "Reseting the device ... DONE \n");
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
        Log(TimeStamp() + "Could not read the firmware file: " +
            std::system_category().message(static_cast<int>(lParam)) + " \n");
        break;
      case FWU_FAILED:
        EndBar();
        if (lParam == UPGRADE_INVALID_FIRMWARE) Log(TimeStamp() + "Invalid firmware \n");
        Log(TimeStamp() + "Failed to upgrade firmware! \n");
        break;
      default: break;
    }
  }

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
  std::int64_t total_ = 0;
  std::int64_t linesDone_ = 0;
  int pipe_[2] = {-1, -1};
  std::atomic<int> result_{kRunning};
  std::atomic<bool> sensorTouched_{false};
};

/// Runs the update on the updater's thread and waits for its end or for Ctrl-C or SIGTERM. An
/// interrupt ends the process at once with kExitInterrupted, as it does during an operation;
/// the system closes the port.
UpgradeResult RunUpdateUnlessInterrupted(CFirmwareUpdater& updater, const std::shared_ptr<LogReceiver>& receiver,
                                         const std::string& path, const FirmwareSettings& settings) {
  if (!updater.StartUpgrade(std::make_unique<UpgradeFwParam>(UpgradeFwParam{receiver, path, ERASE_MODE_PAGES, settings})))
    return updater.UpgradeFirmware(path, ERASE_MODE_PAGES, receiver, settings);  // not reached: the updater is ours
  while (receiver->Result() == LogReceiver::kRunning) {
    // Without the wake pipe (it could not be made) the end is looked for every 50 ms.
    const auto slice = receiver->WakeFd() >= 0 ? std::chrono::milliseconds(3'600'000) : std::chrono::milliseconds(50);
    if (interrupt::WaitFor(slice, receiver->WakeFd())) {
      ReportError(receiver->SensorTouched()
                      ? "interrupted; the sensor is left in its bootloader without a complete firmware: run the update again"
                      : "interrupted");
      std::_Exit(kExitInterrupted);
    }
  }
  updater.WaitUntilIdle();
  return static_cast<UpgradeResult>(receiver->Result());
}

int RunFirmware(const CommandArgs& args) {
  std::string error;
  const auto settings = LoadFirmwareSettings(DefaultFirmwareSettingsSources(), &error);
  if (!settings) {
    ReportError(error);
    return kExitFailure;
  }
  const std::string& path = args.positional.front();
  Session session(args);
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  // The configurator has read the sensor's identity before the update: the erase depends on
  // its firmware version.
  if (const int rc = session.RunOperation(OP_INIT_DATA); rc != kExitOk) return rc;
  if (!args.json) PrintLine(TimeStamp() + "Firmware path: " + Printable(path));

  FirmwareImageInfoStore info;
  auto receiver = std::make_shared<LogReceiver>(info, args.json);
  CFirmwareUpdater updater(session.link(), info);
  const UpgradeResult result = RunUpdateUnlessInterrupted(updater, receiver, path, *settings);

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
    json.Add("result", UpgradeResultName(result)).Add("imageVersion", version);
    json.Add("imageSensorType", FirmwareSensorTypeName(image.sensorType));
    if (result == UPGRADE_SUCCESS) json.Add("sensorFoundAgain", foundAgain ? "yes" : "no");
    PrintLine(json.str());
  }
  if (result != UPGRADE_SUCCESS) {
    if (const platform::FileError fileError = updater.LastRunStats().fileError; fileError)
      ReportError(Printable(path) + ": " + fileError.Reason());
    ReportError("firmware update failed: " + std::string(UpgradeResultText(result)) + " (" +
                std::string(UpgradeResultName(result)) + ")");
    return kExitFailure;
  }
  if (!args.json) {
    if (foundAgain)
      PrintLine("Sensor running again on " + session.Where());
    else
      ReportError("the update succeeded, but the sensor was not found again");
  }
  return kExitOk;
}

}  // namespace

const Command kFirmwareCommand{
    .name = "firmware",
    .usage = "firmware FILE [--json] [--timeout-ms MS]",
    .summary = "replace the sensor's firmware with an encrypted firmware file",
    .details =
        "Validates FILE, switches the sensor to its bootloader, erases it, writes every record and\n"
        "starts the new firmware, logging as the configurator's dialog does. Needs FirmwarePassPhrase\n"
        "and ExpectedCheckLine in ~/.config/naru/firmware.conf or /etc/naru/firmware.conf (or\n"
        "NARU_FW_PASSPHRASE and NARU_FW_CHECKLINE). FILE must be a regular file. Exit 0 only when\n"
        "the update succeeded; 130 after Ctrl-C or SIGTERM, which stop the update at once.\n"
        "JSON keys: result (UPGRADE_...), imageVersion, imageSensorType, sensorFoundAgain.",
    .valueOptions = {},
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunFirmware,
};

}  // namespace naru::cli
