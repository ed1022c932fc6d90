/*
 * Lays out the History page as a read-only, unwrapped text view in a fixed-pitch font. Each
 * activation rebuilds the report from a snapshot of the records. The built report is kept as it
 * is, and the view gets a copy with its line endings turned into rows.
 */
#include "pages/HistoryPage.h"

#include <QPlainTextEdit>

#include "gui/DialogUnits.h"
#include "pages/core/HistoryText.h"

namespace naru::pages {

QString HistoryViewText(const std::string& report) {
  std::string shown;
  shown.reserve(report.size());
  for (std::size_t i = 0; i < report.size(); ++i) {
    const char c = report[i];
    // A "\r\n" pair becomes one row break and a lone "\n" is dropped, so "12:00\n 5 Hz\r\n" shows
    // as "12:00 5 Hz" and a break; a lone "\r" passes through.
    if (c == '\r' && i + 1 < report.size() && report[i + 1] == '\n') {
      shown += '\n';
      ++i;
    } else if (c != '\n') {
      shown += c;
    }
  }
  return QString::fromStdString(shown);
}

CHistoryPage::CHistoryPage(SensorRecords& records, QWidget* parent)
    : CSensorPage(QStringLiteral("History"), parent), records_(records) {
  setFont(gui::DialogFont());
  const gui::DialogUnits du(font());
  setMinimumSize(du.X(352), du.Y(241));
  view_ = new QPlainTextEdit(this);
  // Control() finds the view by this numeric name.
  view_->setObjectName(QString::number(IDC_HISTORY_VIEW));
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view_->setFrameShape(QFrame::Box);
  // A fixed-pitch font keeps the columns of the entry lines under each other.
  QFont fixed(QStringLiteral("Liberation Mono"));
  fixed.setStyleHint(QFont::Monospace);
  fixed.setPointSize(8);
  view_->setFont(fixed);
  view_->setGeometry(du.Rect(0, 1, 351, 239));
}

QWidget* CHistoryPage::Control(int id) const {
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CHistoryPage::OnSetActive() {
  report_ = BuildHistoryText(records_.Snapshot());
  view_->setPlainText(HistoryViewText(report_));
}

}  // namespace naru::pages
