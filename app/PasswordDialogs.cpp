/*
 * Builds two modal password dialogs, each laid out in dialog units on a fixed-size panel. Both
 * compare what is typed with an expected QString given at construction, and report problems
 * through the injected message boxes. The request dialog only accepts or rejects. The change
 * dialog checks the new password in order: the current password matches, the new one has at most 8
 * characters, it can be stored in the code page, and it is non-empty or confirmed. Only after all
 * of these does it pass the converted password to the storeAndStart callback.
 */
#include "app/PasswordDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/PasswordDialogIds.h"
#include "gui/DialogUnits.h"
#include "text/CodePage.h"

namespace naru::app {
namespace {

// The id is stored as the objectName, so the edit can be found by its id.
QLineEdit* MaskedEdit(QWidget* parent, int id, const QRect& rect) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::number(id));
  edit->setEchoMode(QLineEdit::Password);
  edit->setGeometry(rect);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QRect& rect) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(rect);
  return button;
}

/// The dialog's own area, laid out in dialog units; the dialog keeps its template size.
QWidget* Panel(QDialog* dialog, int w, int h) {
  dialog->setFont(gui::DialogFont());
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* panel = new QWidget(dialog);
  // The units are computed from the font set just above, so that the layout matches the text.
  const gui::DialogUnits du(dialog->font());
  panel->setFixedSize(du.X(w), du.Y(h));
  layout->addWidget(panel);
  return panel;
}

}  // namespace

CPasswordRequestDlg::CPasswordRequestDlg(gui::IMessageBoxes& messages, QString expected, QWidget* parent)
    : QDialog(parent), messages_(messages), expected_(std::move(expected)) {
  setWindowTitle(QStringLiteral("Authentication"));
  QWidget* panel = Panel(this, 211, 100);
  const gui::DialogUnits du(font());
  auto* label = new QLabel(QStringLiteral("Current password"), panel);
  label->setGeometry(du.Rect(28, 31, 88, 8));
  edit_ = MaskedEdit(panel, IDC_PASSWORD, du.Rect(118, 28, 50, 14));
  QPushButton* ok = Button(panel, "ok", QStringLiteral("OK"), du.Rect(28, 70, 50, 14));
  QPushButton* cancel = Button(panel, "cancel", QStringLiteral("Cancel"), du.Rect(118, 70, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// On a mismatch the message is shown and the dialog always ends rejected, whatever button the box
// returned.
void CPasswordRequestDlg::OnOK() {
  if (edit_->text() == expected_) {
    accept();
    return;
  }
  messages_.Show(this, QStringLiteral("Error"), QStringLiteral("Invalid password!"), gui::MsgIcon::None,
                 gui::MsgButtons::CancelTryContinue);
  reject();  // whichever button was pressed
}

CChangePasswordDlg::CChangePasswordDlg(gui::IMessageBoxes& messages, QString current,
                                       std::function<void(const std::string&)> storeAndStart, QWidget* parent)
    : QDialog(parent), messages_(messages), expected_(std::move(current)), storeAndStart_(std::move(storeAndStart)) {
  setWindowTitle(QStringLiteral("Setting Password"));
  QWidget* panel = Panel(this, 211, 105);
  const gui::DialogUnits du(font());
  auto* currentLabel = new QLabel(QStringLiteral("Current Password"), panel);
  currentLabel->setGeometry(du.Rect(28, 24, 87, 8));
  current_ = MaskedEdit(panel, IDC_CURRENT_PASSWORD, du.Rect(117, 21, 80, 12));
  auto* newLabel = new QLabel(QStringLiteral("New Password"), panel);
  newLabel->setGeometry(du.Rect(28, 50, 87, 8));
  new_ = MaskedEdit(panel, IDC_NEW_PASSWORD, du.Rect(117, 47, 80, 12));
  QPushButton* ok = Button(panel, "ok", QStringLiteral("OK"), du.Rect(26, 78, 50, 16));
  QPushButton* cancel = Button(panel, "cancel", QStringLiteral("Cancel"), du.Rect(124, 78, 50, 16));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The checks stop at the first one that fails. A mismatch or an over-long password still falls
// through to accept() after its message. An unstorable character or a declined empty password
// returns instead, keeping the dialog open.
void CChangePasswordDlg::OnOK() {
  const QString typedCurrent = current_->text();
  const QString typedNew = new_->text();
  const std::string typedNewUtf8 = typedNew.toStdString();
  if (typedCurrent != expected_) {
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Password is misstmatch"), gui::MsgIcon::Error,
                   gui::MsgButtons::Ok);
  } else if (typedNew.size() > 8) {
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("ERROR: Password is longer than 8 characteres"),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
  } else if (const auto unstorable = text::FindUnstorableChar(typedNewUtf8)) {
    // The sensor would keep another password than the one typed: nothing is sent, and the user
    // corrects the field without typing the current password again.
    messages_.Show(this, QStringLiteral("Inform"), QString::fromStdString(text::UnstorableCharMessage(*unstorable)),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
    new_->setFocus(Qt::OtherFocusReason);
    new_->selectAll();
    return;
  } else if (typedNew.isEmpty() &&
             messages_.Show(this, QStringLiteral("Setting Password"), kEmptyPasswordQuestion, gui::MsgIcon::Warning,
                            gui::MsgButtons::YesNoDefaultNo) != gui::MsgAnswer::Yes) {
    // An empty field is more often a slip than a choice: only a deliberate Yes sends it.
    new_->setFocus(Qt::OtherFocusReason);
    return;
  } else {
    // The callback receives the new password converted to the code page, and the confirmation is
    // shown after the call returns.
    storeAndStart_(text::Utf8ToCodePage(typedNewUtf8).value());  // holds: nothing was unstorable
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Your password has been changed"),
                   gui::MsgIcon::Information, gui::MsgButtons::Ok);
  }
  accept();
}

}  // namespace naru::app
