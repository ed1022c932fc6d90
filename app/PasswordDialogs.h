#pragma once
// The two password dialogs: the prompt before a save to the sensor and the change of password.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "gui/MessageBoxes.h"

class QLineEdit;

namespace naru::app {

/// "Authentication": accepted only when the typed text equals the sensor's password exactly.
class CPasswordRequestDlg final : public QDialog {
 public:
  /// `expected` is the sensor's password as text.
  CPasswordRequestDlg(gui::IMessageBoxes& messages, QString expected, QWidget* parent);
  /// The OK button: accepts on a match, else says "Invalid password!" and closes as cancelled.
  void OnOK();
  [[nodiscard]] QLineEdit* passwordEdit() const { return edit_; }

 private:
  gui::IMessageBoxes& messages_;
  QString expected_;
  QLineEdit* edit_;
};

/// The question before a sensor is left without a password.
inline const QString kEmptyPasswordQuestion =
    QStringLiteral("The new password is empty.\nLeave the sensor without a password?");

/// "Setting Password": checks the current password and the new one's length and characters, then
/// stores the new password and starts its operation.
class CChangePasswordDlg final : public QDialog {
 public:
  /// `storeAndStart` receives the new password in the sensor's code page (at most 8 bytes, each
  /// exactly the character typed) and starts the operation.
  CChangePasswordDlg(gui::IMessageBoxes& messages, QString current,
                     std::function<void(const std::string&)> storeAndStart, QWidget* parent);
  /// The OK button. A new password with a character that the sensor cannot hold is refused with
  /// a message naming it, and the dialog stays open on that field. An empty new password is
  /// asked about first (kEmptyPasswordQuestion, No by default); unless the answer is Yes nothing
  /// is stored and the dialog stays open on that field. Otherwise the dialog closes.
  void OnOK();
  [[nodiscard]] QLineEdit* currentEdit() const { return current_; }
  [[nodiscard]] QLineEdit* newEdit() const { return new_; }

 private:
  gui::IMessageBoxes& messages_;
  QString expected_;
  std::function<void(const std::string&)> storeAndStart_;
  QLineEdit* current_;
  QLineEdit* new_;
};

}  // namespace naru::app
