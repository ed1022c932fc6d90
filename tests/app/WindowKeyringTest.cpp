// The window and a keyring that takes its time or refuses: the save never waits for it, an answer
// after the window has gone changes nothing, and a refusal is told once.
#include <QAction>
#include <QMenu>
#include <filesystem>

#include "app/core/SettingsModel.h"
#include "link/Records.h"
#include "settings/PasswordFile.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::AnswerPrompt;
using naru::test::WaitFor;

constexpr const char* kPassword = "Zq8#kv2P";

QString Refused(const char* reason) {
  return QStringLiteral(
             "The password could not be remembered: the keyring refused it (%1). "
             "You will be asked for it again next time.")
      .arg(QString::fromUtf8(reason));
}

PasswordBytes Bytes(const char* text) {
  PasswordBytes bytes{};
  for (std::size_t i = 0; i < bytes.size() && text[i] != '\0'; ++i) bytes[i] = text[i];
  return bytes;
}

class WindowKeyringTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    StartSensor();
    sim_->EditRecords([](RecordData& r) { SetFieldText(r.params.password, kPassword); });
  }

  /// Confirms the sensor's password at the prompt of a save; the command must return with the
  /// keyring's answer still outstanding.
  void SaveWithPrompt(const char* password = kPassword) {
    bool prompted = false;
    auto prompt = AnswerPrompt(QString::fromUtf8(password), &prompted);
    const std::size_t heldBefore = secrets_.heldCount();
    window_->RunCommand(ID_SAVE_TO_SENSOR);
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(window_->authenticated());
    EXPECT_EQ(secrets_.heldCount(), heldBefore + 1) << "the keyring was not asked, or was waited for";
  }
  int SavesDone() const { return messages_.Count(QStringLiteral("Save profile to device is done!")); }
  bool PasswordFileExists() const { return std::filesystem::exists(PasswordFilePath(home_.path())); }
  /// "Forget remembered password" as the Sensor menu shows it when it opens.
  bool ForgetOffered() const {
    QAction* forget = window_->MenuAction(ID_FORGET_PASSWORD);
    for (QObject* owner : forget->associatedObjects())
      if (auto* menu = qobject_cast<QMenu*>(owner)) emit menu->aboutToShow();
    return forget->isEnabled();
  }
};

TEST_F(WindowKeyringTest, SaveGoesOnWhileTheKeyringAsksAndARefusalIsToldOnce) {
  OpenConnected();
  LoadFromSensor();
  secrets_.hold = true;
  SaveWithPrompt();
  // The desktop's prompt is still open: the save reaches the sensor all the same.
  ASSERT_TRUE(WaitFor([&] { return SavesDone() == 1; }, std::chrono::seconds(60)));
  EXPECT_EQ(secrets_.heldCount(), 1U);
  EXPECT_FALSE(messages_.Saw(Refused("the prompt was dismissed")));

  secrets_.available = false;  // the technician cancels the keyring's prompt
  secrets_.AnswerHeld();
  EXPECT_EQ(messages_.Count(Refused("the prompt was dismissed")), 1);
  const auto& notice = messages_.shown.back();
  EXPECT_EQ(notice.caption, QStringLiteral("Inform"));
  EXPECT_EQ(notice.icon, gui::MsgIcon::Warning);
  EXPECT_EQ(notice.buttons, gui::MsgButtons::Ok);
  EXPECT_FALSE(PasswordFileExists());
  EXPECT_EQ(secrets_.writes, 0);

  // For the rest of this run the confirmed password still counts: the next save asks nothing.
  auto noPrompt = naru::test::WhenModalOpens([](QWidget* modal) {
    ADD_FAILURE() << "unexpected dialog " << modal->windowTitle().toStdString();
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
  window_->RunCommand(ID_SAVE_TO_SENSOR);
  ASSERT_TRUE(WaitFor([&] { return SavesDone() == 2; }, std::chrono::seconds(60)));
  noPrompt.reset();

  // Another password refused later in the same run is not told again.
  sim_->EditRecords([](RecordData& r) { SetFieldText(r.params.password, "other123"); });
  LoadFromSensor();
  SaveWithPrompt("other123");
  secrets_.AnswerHeld();
  ASSERT_TRUE(WaitFor([&] { return SavesDone() == 3; }, std::chrono::seconds(60)));
  EXPECT_EQ(messages_.Count(Refused("the prompt was dismissed")), 1);
  EXPECT_FALSE(PasswordFileExists());
}

TEST_F(WindowKeyringTest, ForgetRemovesTheRememberedPasswordWithoutWaitingAndTheNextSaveAsks) {
  const QString kForgotten =
      QStringLiteral("The remembered password has been forgotten. The next save to the sensor asks for the password.");
  const QString kNothing = QStringLiteral("No password is remembered for this user.");
  OpenConnected();
  LoadFromSensor();
  EXPECT_FALSE(ForgetOffered());
  window_->RunCommand(ID_FORGET_PASSWORD);
  EXPECT_TRUE(messages_.Saw(kNothing));

  secrets_.hold = true;
  SaveWithPrompt();
  secrets_.AnswerHeld();
  ASSERT_TRUE(PasswordFileExists());
  ASSERT_EQ(secrets_.secrets.size(), 1U);
  EXPECT_TRUE(ForgetOffered());

  // The keyring first refuses (its prompt dismissed): the entry and its file stay, and it says so.
  window_->RunCommand(ID_FORGET_PASSWORD);
  EXPECT_EQ(secrets_.heldCount(), 1U) << "the keyring was not asked, or was waited for";
  EXPECT_FALSE(ForgetOffered()) << "offered again while the keyring has not answered";
  secrets_.available = false;
  secrets_.AnswerHeld();
  EXPECT_TRUE(messages_.shown.back().text.startsWith(QStringLiteral(
      "The remembered password could not be forgotten: the keyring refused (the prompt was dismissed).")))
      << messages_.shown.back().text.toStdString();
  EXPECT_TRUE(PasswordFileExists());
  EXPECT_EQ(secrets_.secrets.size(), 1U);
  EXPECT_EQ(window_->rememberedPassword(), PasswordBytes{}) << "still counted after the user asked to forget it";

  // Tried again with the keyring unlocked: the entry and the file go.
  secrets_.available = true;
  EXPECT_TRUE(ForgetOffered());
  window_->RunCommand(ID_FORGET_PASSWORD);
  secrets_.AnswerHeld();
  EXPECT_TRUE(messages_.Saw(kForgotten));
  EXPECT_EQ(messages_.shown.back().icon, gui::MsgIcon::Information);
  EXPECT_TRUE(secrets_.secrets.empty());
  EXPECT_FALSE(PasswordFileExists());
  EXPECT_FALSE(ForgetOffered());

  SaveWithPrompt();  // asks again
  secrets_.AnswerHeld();
  ASSERT_TRUE(WaitFor([&] { return SavesDone() == 2; }, std::chrono::seconds(60)));

  // The next run finds the new password, not the forgotten state.
  window_.reset();
  link_.reset();
  secrets_.hold = false;
  OpenWindow();
  EXPECT_EQ(window_->rememberedPassword(), Bytes(kPassword));
}

TEST_F(WindowKeyringTest, AnswerAfterTheWindowHasClosedChangesNothingInIt) {
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "the keyring takes it" : "the keyring refuses");
    std::filesystem::remove_all(PasswordFolder(home_.path()));
    secrets_.hold = false;
    OpenConnected();
    LoadFromSensor();
    secrets_.hold = true;
    SaveWithPrompt();
    ASSERT_TRUE(WaitFor([&] { return SavesDone() >= 1; }, std::chrono::seconds(60)));
    window_.reset();
    link_.reset();
    messages_.shown.clear();

    secrets_.available = taken;
    secrets_.AnswerHeld();
    EXPECT_TRUE(messages_.shown.empty()) << "a message for a window that is gone";
    // What the keyring answered is still what the next run finds.
    EXPECT_EQ(PasswordFileExists(), taken);
    secrets_.hold = false;
    secrets_.available = true;
    OpenWindow();
    EXPECT_EQ(window_->rememberedPassword(), taken ? Bytes(kPassword) : PasswordBytes{});
    window_.reset();
    link_.reset();
  }
}

TEST_F(WindowKeyringTest, StartUpDoesNotWaitForTheRememberedPassword) {
  {
    RememberedPassword earlier(home_.path(), secrets_);
    CreatePasswordFolder(home_.path());
    earlier.Store(Bytes(kPassword), [](const RememberedPassword::StoreOutcome&) {});
  }
  ASSERT_TRUE(PasswordFileExists());

  // The keyring answers only later: until then nothing counts as remembered.
  secrets_.hold = true;
  OpenConnected();
  EXPECT_EQ(window_->rememberedPassword(), PasswordBytes{});
  ASSERT_EQ(secrets_.heldCount(), 1U);
  secrets_.AnswerHeld();
  EXPECT_EQ(window_->rememberedPassword(), Bytes(kPassword));

  // A password confirmed at a prompt before the keyring's answer came is the newer one.
  window_.reset();
  link_.reset();
  sim_->EditRecords([](RecordData& r) { SetFieldText(r.params.password, "newer456"); });
  OpenConnected();
  LoadFromSensor();
  SaveWithPrompt("newer456");  // holds the read and the write
  secrets_.AnswerNext();       // the stored (older) password arrives
  EXPECT_EQ(window_->rememberedPassword(), Bytes("newer456"));
  secrets_.AnswerHeld();
  ASSERT_TRUE(WaitFor([&] { return SavesDone() == 1; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace naru::app
