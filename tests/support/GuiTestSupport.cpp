/*
 * Sets up one offscreen Qt application per test process and lets tests drive it. WaitFor pumps
 * events until a condition holds, and WhenModalOpens acts on a modal widget once it becomes
 * visible. The scripted message box and file dialog classes record what was asked and reply from
 * queued answers.
 */
#include "tests/support/GuiTestSupport.h"

#include <QSettings>
#include <QWidget>
#include <cstdlib>

#include "gui/UserSettings.h"
#include "tests/support/TempDir.h"

namespace naru::test {

void EnsureApplication() {
  // Later calls find the application already made and return at once.
  if (QApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Remembered folders and window places go to a folder of this process, never the user's file.
  static const TempDir settings("naru-settings");
  // The settings path is set before the application exists, and the static folder lasts until the
  // process ends.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path()));
  // QApplication keeps referring to argc and argv for its whole life, so they are statics rather
  // than locals.
  static int argc = 1;
  static char name[] = "naru-gui-test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each round handles events for up to 20 ms, then delivers posted events before done is tested
    // again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget*)> act) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  QTimer* raw = timer.get();
  QObject::connect(raw, &QTimer::timeout, [raw, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopping the timer before act means act runs only once, even when it opens another modal
    // widget or processes events itself.
    raw->stop();
    act(modal);
  });
  timer->start();
  // The caller owns the timer, and destroying it ends the watch.
  return timer;
}

void ClearUserSettings() { gui::UserSettings()->clear(); }

gui::MsgAnswer ScriptedMessageBoxes::Show(QWidget*, const QString& caption, const QString& text, gui::MsgIcon icon,
                                          gui::MsgButtons buttons) {
  shown.push_back({caption, text, icon, buttons});
  // Queued answers are used first, in order. When none remain, the reply depends on the buttons:
  // Ok for Ok, Yes for either yes/no kind, and Cancel for CancelTryContinue.
  if (!answers.empty()) {
    const gui::MsgAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  switch (buttons) {
    case gui::MsgButtons::Ok: return gui::MsgAnswer::Ok;
    case gui::MsgButtons::YesNo:
    case gui::MsgButtons::YesNoDefaultNo: return gui::MsgAnswer::Yes;
    case gui::MsgButtons::CancelTryContinue: return gui::MsgAnswer::Cancel;
  }
  return gui::MsgAnswer::Ok;
}

bool ScriptedMessageBoxes::Saw(const QString& text) const { return Count(text) > 0; }

bool ScriptedMessageBoxes::SawFirstLine(const QString& line) const {
  // Only the text before the first newline is compared, or the whole text when it has none.
  for (const auto& m : shown)
    if (m.text.section(QLatin1Char('\n'), 0, 0) == line) return true;
  return false;
}

int ScriptedMessageBoxes::Count(const QString& text) const {
  int n = 0;
  for (const auto& m : shown)
    if (m.text == text) ++n;
  return n;
}

std::optional<QString> ScriptedFileDialogs::SaveFileName(QWidget*, const QString& filter, gui::FileKind kind) {
  lastFilter = filter;
  lastKind = kind;
  // Each scripted name is used once, so a second dialog without a new nextSave gets nullopt.
  auto result = nextSave;
  nextSave.reset();
  return result;
}

std::optional<QString> ScriptedFileDialogs::OpenFileName(QWidget*, const QString& filter, gui::FileKind kind) {
  lastFilter = filter;
  lastKind = kind;
  auto result = nextOpen;
  nextOpen.reset();
  return result;
}

}  // namespace naru::test
