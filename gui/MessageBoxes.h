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

/// The production form: QMessageBox.
class QtMessageBoxes final : public IMessageBoxes {
 public:
  MsgAnswer Show(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                 MsgButtons buttons) override;
};

}  // namespace naru::gui
