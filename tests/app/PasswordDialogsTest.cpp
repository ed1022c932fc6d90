// The change-password dialog, driven offscreen as a user would: an empty new password is sent
// only after a deliberate Yes to a second question.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

#include "app/PasswordDialogIds.h"
#include "app/PasswordDialogs.h"
#include "tests/support/GuiTestSupport.h"

namespace naru::app {
namespace {

using gui::MsgAnswer;

QLineEdit* EditOf(const QDialog& dialog, int id) { return dialog.findChild<QLineEdit*>(QString::number(id)); }

TEST(ChangePasswordDialog, AnEmptyNewPasswordNeedsADeliberateYes) {
  test::EnsureApplication();
  const struct {
    const char* name;
    QString typed;
    std::optional<MsgAnswer> answer;  ///< to the question about an empty password; none: not asked
    std::optional<std::string> stored;
  } cases[] = {
      {"empty, answered No", QString(), MsgAnswer::No, std::nullopt},
      {"empty, closed without an answer", QString(), MsgAnswer::Cancel, std::nullopt},
      {"empty, answered Yes", QString(), MsgAnswer::Yes, std::string()},
      {"not empty: nothing asked", QStringLiteral("abc"), std::nullopt, std::string("abc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedMessageBoxes messages;
    if (c.answer) messages.answers = {*c.answer};
    std::optional<std::string> stored;
    CChangePasswordDlg dialog(
        messages, QStringLiteral("00000000"), [&stored](const std::string& password) { stored = password; }, nullptr);
    dialog.show();
    QLineEdit* current = EditOf(dialog, IDC_CURRENT_PASSWORD);
    QLineEdit* next = EditOf(dialog, IDC_NEW_PASSWORD);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(next, nullptr);
    current->setText(QStringLiteral("00000000"));
    next->setText(c.typed);
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();

    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(messages.Count(kEmptyPasswordQuestion), c.answer ? 1 : 0);
    if (c.answer) {
      const test::ShownMessage& question = messages.shown.front();
      EXPECT_EQ(question.buttons, gui::MsgButtons::YesNoDefaultNo) << "No is the default";
      EXPECT_EQ(question.icon, gui::MsgIcon::Warning);
    }
    if (stored) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(messages.Saw(QStringLiteral("Your password has been changed")));
    } else {
      // Still open on the new password, for another one or Cancel.
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), next);
      EXPECT_FALSE(messages.Saw(QStringLiteral("Your password has been changed")));
    }
  }
}

}  // namespace
}  // namespace naru::app
