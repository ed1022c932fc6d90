// What the firmware update dialog costs the worker per line: the worker waits for each
// FWU_LINE_DONE until the dialog has handled it. Feeds the dialog the notifications of a 56 KiB
// image (3589 lines, 3587 in the writing pass) on its own thread and prints the time per line,
// at the start and at the end of the pass (the log grows on the way).
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "firmware/UpdateFirmwareDlg.h"
#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"
#include "link/SensorLink.h"

namespace {

class NoBoxes final : public naru::gui::IMessageBoxes {
 public:
  naru::gui::MsgAnswer Show(QWidget*, const QString&, const QString&, naru::gui::MsgIcon,
                            naru::gui::MsgButtons) override {
    return naru::gui::MsgAnswer::Ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  naru::SensorLink link;
  naru::FirmwareImageInfoStore info;
  naru::CFirmwareUpdater updater(link, info);
  NoBoxes boxes;
  naru::gui::QtFileDialogs files;
  naru::UpdateFirmwareServices services;
  services.updater = &updater;
  services.info = &info;
  services.messages = &boxes;
  services.files = &files;
  naru::CUpdateFirmwareDlg dialog(services);
  dialog.show();

  constexpr int kLines = 3589;
  constexpr int kPass = kLines - 2;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  dialog.OnFirmwareUpdate(naru::FWU_LINE_COUNT, kLines);
  dialog.OnFirmwareUpdate(naru::FWU_READY_TO_PROGRAM, 1);
  const auto start = Clock::now();
  Clock::duration first{}, last{};
  for (int line = 1; line <= kPass; ++line) {
    const auto before = Clock::now();
    dialog.OnFirmwareUpdate(naru::FWU_LINE_DONE, line);
    QCoreApplication::processEvents();  // the view repaints as it would between lines
    const auto spent = Clock::now() - before;
    if (line <= 500) first += spent;
    if (line > kPass - 500) last += spent;
  }
  const double total = ms(Clock::now() - start);
  std::printf("dialog: %d lines handled in %.1f ms, %.3f ms per line on average\n", kPass, total, total / kPass);
  std::printf("dialog: first 500 lines %.3f ms per line, last 500 lines %.3f ms per line\n", ms(first) / 500,
              ms(last) / 500);
  return 0;
}
