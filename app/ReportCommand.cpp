#include "app/ReportCommand.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <ctime>

#include "app/ReportDialogIds.h"
#include "report/ReportPdf.h"

namespace naru::app {
namespace {

const QString kPdfFilter = QStringLiteral("PDF files (*.pdf);;All Files (*)");

}  // namespace

ReportNoteDialog::ReportNoteDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Installation report"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Technician's note for the report (may be left empty):"), this));
  note_ = new QPlainTextEdit(this);
  note_->setObjectName(QString::number(IDC_REPORT_NOTE));
  note_->setTabChangesFocus(true);
  note_->setMinimumSize(420, 160);
  layout->addWidget(note_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDC_REPORT_NOTE_OK));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Choose file..."));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDC_REPORT_NOTE_CANCEL));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QString ReportNoteDialog::note() const { return note_->toPlainText(); }

QWidget* ReportNoteDialog::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

QString ReportPdfPath(const QString& chosen) {
  return chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".pdf");
}

void RunInstallationReport(QWidget* window, gui::IMessageBoxes& messages, gui::IFileDialogs& files,
                           report::ReportSources sources) {
  ReportNoteDialog dialog(window);
  if (dialog.exec() != QDialog::Accepted) return;
  const std::optional<QString> chosen = files.SaveFileName(window, kPdfFilter, gui::FileKind::Report);
  if (!chosen || chosen->isEmpty()) return;
  sources.note = dialog.note().toStdString();
  sources.time = std::time(nullptr);
  new ReportWriting(window, messages, ReportPdfPath(*chosen).toStdString(), std::move(sources));
}

ReportWriting::ReportWriting(QWidget* window, gui::IMessageBoxes& messages, std::string path,
                             report::ReportSources sources)
    : QObject(window), window_(window), messages_(messages), path_(std::move(path)) {
  // Off the window thread: the account database may be a directory service, and the file's
  // folder may be slow to write to (a network share, a USB stick).
  thread_ = std::thread([this, sources = std::move(sources)]() mutable {
    sources.user = report::CurrentComputerUser();
    Outcome outcome;
    outcome.ok = report::WriteReportPdf(path_, report::BuildReportContent(sources), outcome.pages, outcome.error);
    {
      const std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
  });
}

ReportWriting::~ReportWriting() {
  if (thread_.joinable()) thread_.join();
}

bool ReportWriting::event(QEvent* event) {
  // The event is not looked at: it was made on the writing thread, and the outcome it announces
  // is in outcome_. Any event that finds no outcome is an ordinary one (the deferred delete).
  std::optional<Outcome> outcome;
  {
    const std::lock_guard lock(mutex_);
    outcome.swap(outcome_);
  }
  if (!outcome) return QObject::event(event);  // outside the lock: this may delete the object
  if (thread_.joinable()) thread_.join();      // it has nothing left to do but end
  const QString path = QString::fromStdString(path_);
  if (outcome->ok) {
    messages_.Show(window_, QStringLiteral("Inform"),
                   QStringLiteral("The installation report (%1 %2) was written to %3.")
                       .arg(outcome->pages)
                       .arg(outcome->pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"), path),
                   gui::MsgIcon::Information, gui::MsgButtons::Ok);
  } else {
    messages_.Show(window_, QStringLiteral("Inform"),
                   QStringLiteral("The installation report could not be written to %1: %2")
                       .arg(path, QString::fromStdString(outcome->error)),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
  }
  deleteLater();
  return true;
}

}  // namespace naru::app
