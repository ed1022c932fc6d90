#pragma once
// What the window's tests and benchmarks share: one QApplication offscreen, scripted message
// boxes and file dialogs, waiting on conditions while the event loop runs, answering modal
// dialogs, and finding controls by their ids.
#include <QApplication>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"

namespace naru::test {

/// Creates the QApplication (offscreen unless a platform was chosen) and points the user's settings
/// at a folder of this process; call before any widget.
void EnsureApplication();

/// Runs the event loop until `done` holds; false when the generous deadline passes first.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

/// The control `id` of `owner` (the window, a page or a dialog: anything with Control(int)) as a
/// T; null when there is none or it is of another kind.
template <typename T, typename Owner>
[[nodiscard]] T* ControlAs(const Owner& owner, int id) {
  return qobject_cast<T*>(owner.Control(id));
}

/// Calls `act` with the next modal widget as soon as it is open, once, for as long as the
/// returned watcher lives.
[[nodiscard]] std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget*)> act);

/// Empties the user's settings of this process (remembered folders, window places), so that a
/// test starts from a first run.
void ClearUserSettings();

struct ShownMessage {
  QString caption;
  QString text;
  gui::MsgIcon icon;
  gui::MsgButtons buttons;
};

/// Records every message box and answers from a script (by default OK, Yes or Cancel).
class ScriptedMessageBoxes final : public gui::IMessageBoxes {
 public:
  gui::MsgAnswer Show(QWidget* parent, const QString& caption, const QString& text, gui::MsgIcon icon,
                      gui::MsgButtons buttons) override;

  /// The answers to give, in order, before falling back to the default.
  std::deque<gui::MsgAnswer> answers;
  std::vector<ShownMessage> shown;

  [[nodiscard]] bool Saw(const QString& text) const;
  [[nodiscard]] int Count(const QString& text) const;
  /// True when a box was shown whose first line is `line` (a write's message lists its account
  /// below that line).
  [[nodiscard]] bool SawFirstLine(const QString& line) const;
};

/// Answers file dialogs from a script; nothing scripted means the user cancelled.
class ScriptedFileDialogs final : public gui::IFileDialogs {
 public:
  using gui::IFileDialogs::OpenFileName;
  using gui::IFileDialogs::SaveFileName;
  std::optional<QString> SaveFileName(QWidget*, const QString& filter, gui::FileKind kind) override;
  std::optional<QString> OpenFileName(QWidget*, const QString& filter, gui::FileKind kind) override;

  std::optional<QString> nextSave;
  std::optional<QString> nextOpen;
  QString lastFilter;
  std::optional<gui::FileKind> lastKind;
};

}  // namespace naru::test
