#pragma once
// Typing into an edit box as a keyboard does, including characters that QTest::keyClicks cannot
// send (it passes each character on as Latin-1).
#include <QLineEdit>
#include <QTest>

namespace naru::test {

/// Puts the focus on `edit`, deletes its text with the keyboard and types `text` key by key.
inline void RetypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  for (const QChar c : text) {
    if (c.unicode() < 0x80) QTest::keyClick(edit, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

}  // namespace naru::test
