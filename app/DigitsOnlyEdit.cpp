#include "app/DigitsOnlyEdit.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace naru::app {
namespace {

const char* const kNoteName = "refusedInputNote";
constexpr int kNoteMilliseconds = 8000;

/// A small window under the field, like a tooltip, that the field's focus and window dismiss.
class RefusedNote final : public QLabel {
 public:
  explicit RefusedNote(QLineEdit* edit) : QLabel(edit, Qt::ToolTip), edit_(edit) {
    setObjectName(QString::fromUtf8(kNoteName));
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<b>Unacceptable Character</b><br>You can only type a number here."));
    setMargin(6);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    timer_.setSingleShot(true);
    timer_.setInterval(kNoteMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    edit->installEventFilter(this);
    edit->window()->installEventFilter(this);
  }

  void ShowUnderField() {
    adjustSize();
    move(edit_->mapToGlobal(QPoint(0, edit_->height())));
    show();
    raise();
    timer_.start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusOut:
      case QEvent::Hide:
      case QEvent::Move:
        if (watched == edit_ || watched == edit_->window()) hide();
        break;
      default: break;
    }
    return QLabel::eventFilter(watched, event);
  }

 private:
  QLineEdit* edit_;
  QTimer timer_;
};

}  // namespace

void AcceptDigitsOnly(QLineEdit* edit) {
  // The validator refuses a key or a pasted text as a whole: a paste is never cut down to its
  // digits, so what arrives in the field is what the user gave or nothing.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
    auto* note = edit->findChild<RefusedNote*>(QString::fromUtf8(kNoteName), Qt::FindDirectChildrenOnly);
    if (note == nullptr) note = new RefusedNote(edit);
    QApplication::beep();
    note->ShowUnderField();
  });
}

QLabel* RefusedInputNote(const QLineEdit* edit) {
  return edit->findChild<QLabel*>(QString::fromUtf8(kNoteName), Qt::FindDirectChildrenOnly);
}

}  // namespace naru::app
