#pragma once
// Message boxes behind an interface of ours, so that tests can answer them.
#include <QString>

class QWidget;

namespace naru::gui {

enum class MsgIcon { None, Information, Warning, Error };
enum class MsgButtons {
  Ok,
  YesNo,              ///< Yes is the default button
  YesNoDefaultNo,     ///< No is the default button
  CancelTryContinue,  ///< Cancel, Try Again, Continue
};
enum class MsgAnswer { Ok, Yes, No, Cancel, TryAgain, Continue };

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  /// Shows a modal message box and returns the button pressed.
  virtual MsgAnswer Show(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                         MsgButtons buttons) = 0;
};

/// The question before a command replaces what the user has not saved: `edits` says whether there
/// are changes not yet written to the sensor or a file, `capturePoints` how many points a capture
/// holds (kept only in memory). `replacing` names the command as its subject ("Loading from a
/// file"), `verb` what the user would do anyway ("Load").
[[nodiscard]] QString DiscardQuestion(const QString& replacing, const QString& verb, bool edits,
                                      qsizetype capturePoints = 0);
/// Asks `question` under "Unsaved changes", No being the default; true when the user says Yes.
[[nodiscard]] bool MayDiscard(IMessageBoxes& messages, QWidget* parent, const QString& question);

/// The production form: QMessageBox.
class QtMessageBoxes final : public IMessageBoxes {
 public:
  MsgAnswer Show(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                 MsgButtons buttons) override;
};

}  // namespace naru::gui
