// The file dialogs start in the folder where a file of the same kind was chosen last, through the
// real QFileDialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>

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

}  // namespace
}  // namespace naru::gui
