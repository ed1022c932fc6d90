/*
 * Builds the discard question from the unsaved state and asks it with No as the default. Maps the
 * interface's icons and button sets onto QMessageBox and returns the pressed button as a
 * MsgAnswer.
 */
#include "gui/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace naru::gui {

QString DiscardQuestion(const QString& replacing, const QString& verb, bool edits, qsizetype capturePoints) {
  const QString unsaved = QStringLiteral("There are changes that have not been written to the sensor or a file");
  const QString capture = (capturePoints == 1 ? QStringLiteral("the capture of 1 point")
                                              : QStringLiteral("the capture of %1 points").arg(capturePoints)) +
                          QStringLiteral(" is kept only in memory");
  QString text;
  // There are three texts: edits alone, a capture alone, or both. With no capture points, edits is
  // not looked at, so the edits text also comes out when edits is false.
  if (capturePoints <= 0) {
    text = unsaved + QStringLiteral(". %1 replaces them.").arg(replacing);
  } else if (!edits) {
    text = capture + QStringLiteral(". %1 ends it.").arg(replacing);
    // The capture text starts in lower case to follow ", and " in the combined text; alone it
    // begins the sentence, so its first letter is raised.
    text[0] = text[0].toUpper();
  } else {
    text = unsaved + QStringLiteral(", and ") + capture +
           QStringLiteral(". %1 replaces them and ends the capture.").arg(replacing);
  }
  return text + QStringLiteral(" %1 anyway?").arg(verb);
}

bool MayDiscard(IMessageBoxes& messages, QWidget* parent, const QString& question) {
  return messages.Show(parent, QStringLiteral("Unsaved changes"), question, MsgIcon::Warning,
                       MsgButtons::YesNoDefaultNo) == MsgAnswer::Yes;
}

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
    // This set runs its own exec and answers there. Both custom buttons share AcceptRole, so
    // exec's code cannot tell them apart, but clickedButton can. Any other way of closing the box
    // answers Cancel.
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
    // Any other code, such as the Ok button's, comes back as Ok.
    default: return MsgAnswer::Ok;
  }
}

}  // namespace naru::gui
