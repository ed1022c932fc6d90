#include "gui/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace naru::gui {

MsgAnswer QtMessageBoxes::Show(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                               MsgButtons buttons) {
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case MsgButtons::YesNoDefaultNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      break;
    case MsgButtons::CancelTryContinue: {
      QPushButton* cancel = box.addButton(QMessageBox::Cancel);
      QPushButton* retry = box.addButton(QStringLiteral("&Try Again"), QMessageBox::AcceptRole);
      QPushButton* go = box.addButton(QStringLiteral("&Continue"), QMessageBox::AcceptRole);
      box.exec();
      if (box.clickedButton() == retry) return MsgAnswer::TryAgain;
      if (box.clickedButton() == go) return MsgAnswer::Continue;
      (void)cancel;
      return MsgAnswer::Cancel;
    }
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: return MsgAnswer::Ok;
  }
}

}  // namespace naru::gui
