#include "app/OrvaneApp.h"

#include <QApplication>
#include <cstdio>
#include <string_view>

#include "app/DesktopIdentity.h"
#include "app/JobLogging.h"
#include "app/KevoSensorMain.h"
#include "app/platform/DesktopSession.h"
#include "app/platform/KeychainSecretStore.h"
#include "firmware/UpdateFirmwareDlg.h"
#include "firmware/core/FirmwareFile.h"
#include "firmware/core/FirmwareSettings.h"
#include "firmware/core/UpgradeWorker.h"
#include "gui/DialogUnits.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "joblog/JobLog.h"
#include "joblog/JobLogPath.h"
#include "link/SensorLink.h"
#include "link/Trace.h"
#include "link/platform/ProcessEnvironment.h"
#include "naru/Version.h"

namespace naru::app {
bool AskedForVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--version") return true;
  return false;
}

const char* NoDisplayHelp() {
  return "naru-configurator: no display to open the window on.\n"
         "Run it on a desktop, or start it with a virtual display:\n"
         "  xvfb-run -a naru-configurator\n"
         "(xvfb-run is in the package xvfb: sudo apt-get install xvfb)\n"
         "or without any display at all (nothing is shown):\n"
         "  QT_QPA_PLATFORM=offscreen naru-configurator\n";
}

int COrvaneApp::Run(int argc, char** argv) {
  // Answered before anything looks for a display, so that it works on a console and in scripts.
  if (AskedForVersion(argc, argv)) {
    std::printf("naru-configurator %s\n", kVersion);
    return 0;
  }
  if (!DisplayAvailable()) {
    std::fputs(NoDisplayHelp(), stderr);
    return 2;
  }
  trace::InitFromEnvironment();
  QApplication application(argc, argv);
  ApplyDesktopIdentity();
  LoadProgramFonts();
  QApplication::setFont(gui::DialogFont());

  // Declared first, so it outlives every writer and writes what is still queued at the end.
  const std::string jobLogPath = joblog::DefaultJobLogPath();
  joblog::JobLog jobLog(jobLogPath, [](const joblog::Job& job, const std::string& error) {
    std::fprintf(stderr, "naru-configurator: the %s job could not be written to the job log: %s\n",
                 job.operation.c_str(), error.c_str());
  });
  SensorLink link;
  gui::QtMessageBoxes messages;
  gui::QtFileDialogs files;
  KeychainSecretStore secrets;
  MainWindowServices services;
  services.link = &link;
  services.messages = &messages;
  services.files = &files;
  services.secrets = &secrets;
  services.profileDir = naru::platform::UserProfileFolder();
  if (!jobLogPath.empty()) services.jobLog = &jobLog;

  // Declared after the link, so a firmware run still going on ends before the link does.
  FirmwareImageInfoStore firmwareInfo;
  CFirmwareUpdater updater(link, firmwareInfo);
  if (!jobLogPath.empty()) LogFirmwareRuns(updater, jobLog);
  services.updateFirmware = [&](QWidget* parent) {
    UpdateFirmwareServices firmware;
    firmware.updater = &updater;
    firmware.info = &firmwareInfo;
    firmware.messages = &messages;
    firmware.files = &files;
    firmware.settings = [](std::string* error) {
      return LoadFirmwareSettings(DefaultFirmwareSettingsSources(), error);
    };
    auto* window = dynamic_cast<CKevoSensorMain*>(parent);
    firmware.restartConnection = [window] {
      if (window != nullptr) window->RestartConnection();
    };
    CUpdateFirmwareDlg dialog(std::move(firmware), parent);
    dialog.exec();
  };
  // Closing the window stops a run still going on; the updater's destructor then waits only for
  // the command in progress.
  services.firmwareUpdateRunning = [&updater] { return updater.Running(); };
  services.stopFirmwareUpdate = [&updater] { updater.RequestStop(); };

  int result = 0;
  {
    CKevoSensorMain window(services);
    result = window.exec();
  }
  // The window has closed its notifications and stopped InitThread; the link's destructor now
  // waits for the operations still running, which fail fast on the closed port.
  return result == QDialog::Accepted || result == QDialog::Rejected ? 0 : result;
}

}  // namespace naru::app
