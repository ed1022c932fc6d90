// The file dialogs start in the folder where a file of the same kind was chosen last, through the
// real QFileDialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "gui/FileDialogs.h"
#include "tests/support/Files.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace naru::gui {
namespace {

TEST(KindOfFilter, NamesTheKindByItsPatterns) {
  const struct {
    const char* filter;
    FileKind kind;
  } cases[] = {
      {"KEVO Config File (*.kcfg);;All Files (*)", FileKind::Profile},
      {"KEVO Calib Table File (*.kctf);;All Files (*)", FileKind::CalibrationTable},
      {"Calibration table (*.kctf *.csv)", FileKind::CalibrationTable},
      {"Hex file (*.hex);;All Files (*)", FileKind::Firmware},
      {"PDF (*.PDF)", FileKind::Report},
      {"CSV file (*.csv);;All Files (*)", FileKind::Other},  // a table, a recording or an export: callers say
      {"All Files (*)", FileKind::Other},
      {"", FileKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfFilter(QString::fromUtf8(c.filter)), c.kind) << c.filter;
}

class RememberedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();
    naru::test::ClearUserSettings();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(profiles_)) && QDir().mkpath(QString::fromStdString(tables_)));
  }

  /// Opens a dialog, notes the folder it starts in, and chooses `file` (or cancels with none).
  std::optional<QString> Choose(bool save, FileKind kind, const std::string& file, QString* startedIn) {
    auto answer = naru::test::WhenModalOpens([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) {
        ADD_FAILURE() << "expected a file dialog";
        return;
      }
      *startedIn = QDir(dialog->directory()).absolutePath();
      if (file.empty()) return dialog->reject();
      dialog->selectFile(QString::fromStdString(file));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice as OK does
    });
    const QString filter = QStringLiteral("Any (*)");
    return save ? files_.SaveFileName(nullptr, filter, kind) : files_.OpenFileName(nullptr, filter, kind);
  }

  naru::test::TempDir root_;
  std::string profiles_ = root_ / "profiles";
  std::string tables_ = root_ / "tables";
  QtFileDialogs files_;
};

TEST_F(RememberedFolders, EachKindStartsWhereItsLastFileWasChosen) {
  QString startedIn;
  const std::string profile = profiles_ + "/truck-12.kcfg";
  ASSERT_EQ(Choose(true, FileKind::Profile, profile, &startedIn), QString::fromStdString(profile));
  const QString firstStart = startedIn;
  EXPECT_EQ(firstStart, QDir::homePath()) << "nothing remembered yet: the home folder";
  naru::test::WriteAll(profile, "x");

  const std::string table = tables_ + "/tank.kctf";
  naru::test::WriteAll(table, "x");
  ASSERT_EQ(Choose(false, FileKind::CalibrationTable, table, &startedIn), QString::fromStdString(table));
  EXPECT_EQ(startedIn, firstStart) << "the table dialog started in the profile's folder";

  // A second dialog of each kind starts in its own folder; a cancelled one changes nothing.
  EXPECT_EQ(Choose(false, FileKind::Profile, "", &startedIn), std::nullopt);
  EXPECT_EQ(startedIn, QString::fromStdString(profiles_));
  EXPECT_EQ(Choose(true, FileKind::CalibrationTable, "", &startedIn), std::nullopt);
  EXPECT_EQ(startedIn, QString::fromStdString(tables_));
  EXPECT_EQ(Choose(false, FileKind::Profile, "", &startedIn), std::nullopt);
  EXPECT_EQ(startedIn, QString::fromStdString(profiles_));
  EXPECT_EQ(Choose(true, FileKind::Report, "", &startedIn), std::nullopt);
  EXPECT_EQ(startedIn, firstStart);

  // A remembered folder that has gone is not offered.
  ASSERT_TRUE(QDir(QString::fromStdString(tables_)).removeRecursively());
  EXPECT_EQ(Choose(true, FileKind::CalibrationTable, "", &startedIn), std::nullopt);
  EXPECT_EQ(startedIn, firstStart);
}

TEST(SaveSuffix, IsTheFirstPatternOfTheFilter) {
  EXPECT_EQ(SaveSuffix(QStringLiteral("PDF files (*.pdf);;All Files (*)")), QStringLiteral("pdf"));
  EXPECT_EQ(SaveSuffix(QStringLiteral("KEVO Config File (*.KCFG)")), QStringLiteral("kcfg"));
  EXPECT_EQ(SaveSuffix(QStringLiteral("Calibration table (*.kctf *.csv)")), QStringLiteral("kctf"));
  EXPECT_EQ(SaveSuffix(QStringLiteral("All Files (*)")), QString());
}

/// The real save dialog, a name typed without its suffix in a folder that holds the file with
/// it: the question comes, and about that file.
class SaveOverwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    naru::test::EnsureApplication();
    naru::test::ClearUserSettings();
  }

  struct Outcome {
    std::optional<QString> chosen;
    QStringList questions;  ///< the texts of the message boxes the dialog asked
  };

  /// Types `typed` into a save dialog for `filter`, accepts, and answers every question the
  /// dialog asks with `replace` (Yes or No); after a No the dialog is cancelled.
  Outcome Save(const QString& filter, const std::string& typed, bool replace) {
    Outcome outcome;
    QTimer answering;  // answers the dialog's own question, which opens over it
    answering.setInterval(5);
    QObject::connect(&answering, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      outcome.questions.push_back(box->text());
      box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    auto watcher = naru::test::WhenModalOpens([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (dialog == nullptr) {
        ADD_FAILURE() << "expected a file dialog";
        return;
      }
      dialog->setDirectory(QString::fromStdString(dir_.path()));
      dialog->selectFile(QString::fromStdString(typed));
      answering.start();
      static_cast<QDialog*>(dialog)->accept();  // as OK: the dialog's own checks run
      answering.stop();
      if (dialog->isVisible()) dialog->reject();  // said No: the user cancels
    });
    outcome.chosen = files_.SaveFileName(nullptr, filter, FileKind::Report);
    return outcome;
  }

  naru::test::TempDir dir_;
  QtFileDialogs files_;
};

TEST_F(SaveOverwrite, TheSuffixIsAddedBeforeTheQuestion) {
  const QString pdf = QStringLiteral("PDF files (*.pdf);;All Files (*)");
  naru::test::WriteAll(dir_ / "report.pdf", "kept");
  naru::test::WriteAll(dir_ / "report.v2.pdf", "kept");
  const auto path = [&](const char* name) { return std::optional(QString::fromStdString(dir_ / name)); };
  const struct {
    const char* typed;
    bool replace;
    std::optional<QString> chosen;
    const char* asked;  ///< the file the question names; null: no question
  } cases[] = {
      {"report", false, std::nullopt, "report.pdf"},       {"report", true, path("report.pdf"), "report.pdf"},
      {"report.v2", false, std::nullopt, "report.v2.pdf"},  // another suffix: the file is report.v2.pdf
      {"Report.PDF", false, path("Report.PDF"), nullptr},   // its suffix in capitals: kept as typed
      {"fresh", false, path("fresh.pdf"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const Outcome outcome = Save(pdf, c.typed, c.replace);
    EXPECT_EQ(outcome.chosen, c.chosen);
    if (c.asked == nullptr) {
      EXPECT_TRUE(outcome.questions.isEmpty()) << outcome.questions.join(QStringLiteral("|")).toStdString();
    } else {
      ASSERT_EQ(outcome.questions.size(), 1);
      EXPECT_TRUE(outcome.questions.front().startsWith(QString::fromUtf8(c.asked) + QStringLiteral(" already exists")))
          << outcome.questions.front().toStdString();
    }
  }
  EXPECT_EQ(naru::test::ReadAll(dir_ / "report.pdf"), "kept");
}

}  // namespace
}  // namespace naru::gui
