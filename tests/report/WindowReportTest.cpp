// "Installation report..." in the window, offscreen against the simulated sensor, with the note
// dialog answered through its controls and the file dialog scripted.
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "app/ReportCommand.h"
#include "app/ReportDialogIds.h"
#include "gui/Mnemonics.h"
#include "tests/report/PdfText.h"
#include "tests/support/Typing.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using test::ControlAs;
using test::WaitFor;
using test::WhenModalOpens;

class WindowReportTest : public test::WindowFixture {
 protected:
  /// Answers the note dialog with `note` and OK, or with Cancel when `note` is empty.
  static std::unique_ptr<QTimer> AnswerNote(const QString& note, bool* opened) {
    return WhenModalOpens([note, opened](QWidget* modal) {
      auto* dialog = dynamic_cast<ReportNoteDialog*>(modal);
      if (dialog == nullptr) {
        ADD_FAILURE() << "expected the note dialog";
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        return;
      }
      *opened = true;
      if (note.isEmpty()) {
        ControlAs<QPushButton>(*dialog, IDC_REPORT_NOTE_CANCEL)->click();
        return;
      }
      ControlAs<QPlainTextEdit>(*dialog, IDC_REPORT_NOTE)->setPlainText(note);
      ControlAs<QPushButton>(*dialog, IDC_REPORT_NOTE_OK)->click();
    });
  }

  static std::string Joined(const test::PdfText& pdf) {
    std::string text;
    for (const std::string& line : pdf.lines) text += line + "\n";
    return text;
  }

  int Reported(const QString& text) const {
    int n = 0;
    for (const test::ShownMessage& m : messages_.shown) n += m.text.contains(text) ? 1 : 0;
    return n;
  }
};

TEST_F(WindowReportTest, WritesWhatTheFormShowsWithTheTableAndTheNote) {
  StartSensor();
  OpenConnected();
  LoadFromSensor();
  // Typed and not saved: the report shows the form as it stands.
  test::RetypeInto(Edit(IDC_FILTER_TIME), QStringLiteral("42"));
  ASSERT_NE(window_->MenuAction(ID_INSTALLATION_REPORT), nullptr);
  EXPECT_EQ(gui::WithoutMnemonic(window_->MenuAction(ID_INSTALLATION_REPORT)->text()),
            QStringLiteral("Installation report\u2026"));

  const std::string chosen = home_ / "tank 1 report";  // ".pdf" is added
  files_.nextSave = QString::fromStdString(chosen);
  bool opened = false;
  const auto answer = AnswerNote(QStringLiteral("Lắp đặt xong.\nProbe cut to 700 mm."), &opened);
  window_->MenuAction(ID_INSTALLATION_REPORT)->trigger();
  EXPECT_TRUE(opened);
  ASSERT_TRUE(WaitFor([&] { return Reported(QStringLiteral("was written to")) == 1; }));
  EXPECT_TRUE(files_.lastFilter.contains(QStringLiteral("*.pdf")));
  EXPECT_TRUE(messages_.shown.back().text.endsWith(QString::fromStdString(chosen) + QStringLiteral(".pdf.")))
      << messages_.shown.back().text.toStdString();

  const test::PdfText pdf = test::ReadPdf(chosen + ".pdf");
  ASSERT_TRUE(pdf.ok);
  EXPECT_TRUE(pdf.HasRow({"Serial ID", "1A2B3C4D"}));
  // Typed and not written: the report says so beside the value; what the sensor holds is unmarked.
  EXPECT_TRUE(pdf.HasRow({"Filter time (s)", "42 (not written to the sensor)", "s"})) << Joined(pdf);
  EXPECT_TRUE(pdf.HasRow({"Actual length (mm)", "700", "mm"}));
  EXPECT_TRUE(pdf.LineHas({"Calibration table (5 points)"}));
  EXPECT_FALSE(pdf.LineHas({"Calibration table (5 points) (not written"}));
  EXPECT_TRUE(pdf.HasRow({"Port", "COM1 at 19200 bit/s"}));
  // The simulated sensor's table: (0, 0), (14, 1000), (29, 2000), (44, 3000), (60, 4095).
  EXPECT_TRUE(pdf.LineHas({"Calibration table (5 points)"}));
  EXPECT_TRUE(pdf.HasCells({"5", "60", "4095"}));
  EXPECT_TRUE(pdf.LineHas({"Lắp đặt xong."}));
  EXPECT_TRUE(pdf.LineHas({"Probe cut to 700 mm."}));
}

TEST_F(WindowReportTest, RefusedUntilTheSettingsAreReadFromTheSensor) {
  StartSensor();
  OpenConnected();
  bool opened = false;
  files_.nextSave = QString::fromStdString(home_ / "unread.pdf");
  {
    // The form shows its start values: certifying them under the sensor's serial would be false.
    const auto note = AnswerNote(QStringLiteral("note"), &opened);
    window_->MenuAction(ID_INSTALLATION_REPORT)->trigger();
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(Reported(QStringLiteral("have not been read from the sensor 1A2B3C4D yet")), 1);
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
  EXPECT_FALSE(std::filesystem::exists(home_ / "unread.pdf"));

  LoadFromSensor();
  const auto note = AnswerNote(QStringLiteral("note"), &opened);
  window_->MenuAction(ID_INSTALLATION_REPORT)->trigger();
  EXPECT_TRUE(opened);
  ASSERT_TRUE(WaitFor([&] { return Reported(QStringLiteral("was written to")) == 1; }));
  const test::PdfText pdf = test::ReadPdf(home_ / "unread.pdf");
  ASSERT_TRUE(pdf.ok);
  // Nothing typed since the load: no value is marked.
  EXPECT_FALSE(pdf.LineHas({"not written to the sensor"})) << Joined(pdf);
}

TEST_F(WindowReportTest, NoSensorYetCancelWritesNothingAndAFailureSaysWhy) {
  OpenWindow();
  bool opened = false;
  {
    // No sensor found yet: no identity to report, so not even the note is asked for.
    const auto cancel = AnswerNote(QString(), &opened);
    window_->RunCommand(ID_INSTALLATION_REPORT);
    EXPECT_EQ(Reported(QStringLiteral("the report needs the sensor's identity")), 1);
    EXPECT_FALSE(opened);
  }
  StartSensor();
  ASSERT_TRUE(WaitFor([&] { return LabelText(IDC_STATIC_DEVICE_ID) == QStringLiteral("Serial ID: 1A2B3C4D"); }));
  LoadFromSensor();
  {
    files_.nextSave = QString::fromStdString(home_ / "never.pdf");
    const auto cancel = AnswerNote(QString(), &opened);
    window_->RunCommand(ID_INSTALLATION_REPORT);
  }
  EXPECT_TRUE(opened);
  EXPECT_TRUE(files_.nextSave.has_value());  // the file dialog was not shown
  EXPECT_FALSE(std::filesystem::exists(home_ / "never.pdf"));

  files_.nextSave = QString::fromStdString(home_ / "no-such-folder/report.pdf");
  opened = false;
  const auto answer = AnswerNote(QStringLiteral("note"), &opened);
  window_->RunCommand(ID_INSTALLATION_REPORT);
  ASSERT_TRUE(WaitFor([&] { return Reported(QStringLiteral("could not be written")) == 1; }));
  EXPECT_TRUE(messages_.shown.back().text.contains(QStringLiteral("No such file or directory")))
      << messages_.shown.back().text.toStdString();
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Warning);
}

}  // namespace
}  // namespace naru::app
