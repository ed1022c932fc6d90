// The remembered password against the desktop's real Secret Service (gnome-keyring in a private
// D-Bus session, as the test command starts it), against keyrings that refuse because they would
// have to ask the user first, and without any secret store at all.
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/SettingsModel.h"
#include "app/platform/KeychainSecretStore.h"
#include "link/Records.h"
#include "settings/PasswordFile.h"
#include "tests/app/PrivateSecretService.h"
#include "tests/support/Files.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::ReadAll;
using naru::test::TempDir;
using naru::test::WriteAll;

constexpr const char* kService = "naru-configurator-test";

PasswordBytes Pw(const char (&text)[9]) {
  PasswordBytes bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = text[i];
  return bytes;
}

bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

void DeleteEntry(const std::string& key) {
  QKeychain::DeletePasswordJob job(QString::fromUtf8(kService));
  job.setAutoDelete(false);
  job.setKey(QString::fromStdString(key));
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
}

/// True when the files under `folder` hold `secret` in the clear.
bool InClear(const std::filesystem::path& folder, const std::string& secret) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file() && ReadAll(entry.path().string()).find(secret) != std::string::npos) return true;
  return false;
}

/// The real store answers from the event loop: these run it until the answer is in. The result
/// lives in shared state, so an answer that comes after a failed wait writes nothing stale.
PasswordBytes LoadAndWait(RememberedPassword remembered) {
  auto loaded = std::make_shared<std::optional<PasswordBytes>>();
  remembered.Load([loaded](const PasswordBytes& password) { *loaded = password; });
  EXPECT_TRUE(naru::test::WaitFor([&] { return loaded->has_value(); })) << "no answer from the store";
  return loaded->value_or(Pw("no answr"));
}
RememberedPassword::StoreOutcome StoreAndWait(RememberedPassword remembered, const PasswordBytes& password) {
  auto outcome = std::make_shared<std::optional<RememberedPassword::StoreOutcome>>();
  remembered.Store(password, [outcome](const RememberedPassword::StoreOutcome& ended) { *outcome = ended; });
  EXPECT_TRUE(naru::test::WaitFor([&] { return outcome->has_value(); })) << "no answer from the store";
  return outcome->value_or(RememberedPassword::StoreOutcome{RememberedPassword::StoreResult::Superseded, "no answer"});
}
ISecretStore::ReadResult ReadAndWait(ISecretStore& store, const std::string& key) {
  auto read = std::make_shared<std::optional<ISecretStore::ReadResult>>();
  store.Read(key, [read](ISecretStore::ReadResult result) { *read = std::move(result); });
  EXPECT_TRUE(naru::test::WaitFor([&] { return read->has_value(); })) << "no answer from the store";
  return read->value_or(ISecretStore::ReadResult{});
}

TEST(KeychainSecretStore, RemembersThroughTheRealSecretService) {
  if (!HasSessionBus())
    GTEST_SKIP() << "no D-Bus session bus, so no Secret Service: run the tests as "
                    "dbus-run-session -- bash -c 'echo -n naru-test | gnome-keyring-daemon --unlock "
                    "--components=secrets; ctest ...' (scripts/test.sh does)";
  naru::test::EnsureApplication();
  KeychainSecretStore store(kService);
  // Probe: is there a Secret Service on this bus at all?
  const auto probe = ReadAndWait(store, "naru-probe-entry-that-does-not-exist");
  if (probe.status == ISecretStore::ReadStatus::Unavailable)
    GTEST_SKIP() << "the session bus has no usable Secret Service (" << probe.error
                 << "); start gnome-keyring-daemon --unlock --components=secrets in the test's D-Bus session";

  TempDir home;
  CreatePasswordFolder(home.path());
  RememberedPassword remembered(home.path(), store);
  const PasswordBytes secret = Pw("Kx9!wQ2m");
  const auto stored = StoreAndWait(remembered, secret);
  ASSERT_EQ(stored.result, RememberedPassword::StoreResult::Stored) << stored.reason;
  const std::string key = ParseReference(ReadAll(PasswordFilePath(home.path())));
  ASSERT_FALSE(key.empty());

  RememberedPassword nextRun(home.path(), store);
  EXPECT_EQ(LoadAndWait(nextRun), secret);

  // Nowhere on disk in the clear: not in the profile folder, not in the keyring's own files.
  EXPECT_FALSE(InClear(home.path(), "Kx9!wQ2m"));
  if (const char* userHome = std::getenv("HOME")) {
    EXPECT_FALSE(InClear(std::filesystem::path(userHome) / ".local/share/keyrings", "Kx9!wQ2m"));
  }

  DeleteEntry(key);
  EXPECT_EQ(LoadAndWait(RememberedPassword(home.path(), store)), PasswordBytes{});
}

RememberedPassword::ForgetOutcome ForgetAndWait(RememberedPassword remembered) {
  auto outcome = std::make_shared<std::optional<RememberedPassword::ForgetOutcome>>();
  remembered.Forget([outcome](const RememberedPassword::ForgetOutcome& ended) { *outcome = ended; });
  EXPECT_TRUE(naru::test::WaitFor([&] { return outcome->has_value(); })) << "no answer from the store";
  return outcome->value_or(
      RememberedPassword::ForgetOutcome{RememberedPassword::ForgetResult::StoreRefused, "no answer"});
}

TEST(KeychainSecretStore, ForgetRemovesTheEntryFromTheRealSecretService) {
  if (!HasSessionBus()) GTEST_SKIP() << "no D-Bus session bus, so no Secret Service (scripts/test.sh starts one)";
  naru::test::EnsureApplication();
  KeychainSecretStore store(kService);
  const auto probe = ReadAndWait(store, "naru-probe-entry-that-does-not-exist");
  if (probe.status == ISecretStore::ReadStatus::Unavailable)
    GTEST_SKIP() << "the session bus has no usable Secret Service (" << probe.error << ")";

  TempDir home;
  CreatePasswordFolder(home.path());
  const auto stored = StoreAndWait(RememberedPassword(home.path(), store), Pw("Kx9!wQ2m"));
  ASSERT_EQ(stored.result, RememberedPassword::StoreResult::Stored) << stored.reason;
  const std::string key = ParseReference(ReadAll(PasswordFilePath(home.path())));
  ASSERT_EQ(ReadAndWait(store, key).status, ISecretStore::ReadStatus::Ok);

  const auto forgotten = ForgetAndWait(RememberedPassword(home.path(), store));
  EXPECT_EQ(forgotten.result, RememberedPassword::ForgetResult::Forgotten) << forgotten.reason;
  EXPECT_EQ(ReadAndWait(store, key).status, ISecretStore::ReadStatus::NotFound);
  EXPECT_FALSE(std::filesystem::exists(PasswordFilePath(home.path())));
  EXPECT_EQ(ForgetAndWait(RememberedPassword(home.path(), store)).result,
            RememberedPassword::ForgetResult::NothingRemembered);
}

TEST(KeychainSecretStore, WithoutASecretStoreNothingIsWrittenAnywhere) {
  // A bus that does not exist: the store must say no, and the password stays off the disk.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/naru-test-bus", 1);
  naru::test::EnsureApplication();
  KeychainSecretStore store(kService);
  TempDir home;
  CreatePasswordFolder(home.path());
  RememberedPassword remembered(home.path(), store);
  const auto outcome = StoreAndWait(remembered, Pw("Kx9!wQ2m"));
  EXPECT_EQ(outcome.result, RememberedPassword::StoreResult::NoSecretStore);
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
  EXPECT_EQ(LoadAndWait(remembered), PasswordBytes{});
}

using Keyring = naru::test::PrivateSecretService::Keyring;

/// An earlier password's reference, as a previous run left it.
const std::string kEarlierReference = std::string(kPasswordFileMagic) + "\nkey 0123456789abcdef0123456789abcdef\n";

class RefusingKeyring : public ::testing::TestWithParam<Keyring> {};

TEST_P(RefusingKeyring, PasswordIsNotRememberedAndNothingStaleIsReferenced) {
  naru::test::EnsureApplication();
  naru::test::PrivateSecretService service(GetParam());
  ASSERT_TRUE(service.ok()) << service.error();
  KeychainSecretStore store(kService);
  TempDir home;
  CreatePasswordFolder(home.path());
  WriteAll(PasswordFilePath(home.path()), kEarlierReference);

  // The keyring would have to ask (create one, or unlock it); without a display it cannot.
  const auto outcome = StoreAndWait(RememberedPassword(home.path(), store), Pw("Kx9!wQ2m"));
  EXPECT_EQ(outcome.result, RememberedPassword::StoreResult::NoSecretStore) << outcome.reason;
  EXPECT_FALSE(outcome.reason.empty());
  EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
  EXPECT_FALSE(InClear(service.keyringFolder(), "Kx9!wQ2m"));
  EXPECT_EQ(LoadAndWait(RememberedPassword(home.path(), store)), PasswordBytes{});
}

INSTANTIATE_TEST_SUITE_P(KeychainSecretStore, RefusingKeyring, ::testing::Values(Keyring::None, Keyring::Locked),
                         [](const ::testing::TestParamInfo<Keyring>& param) {
                           return param.param == Keyring::None ? "NoKeyringYet" : "LockedKeyring";
                         });

TEST(KeychainSecretStore, JobsThatEndAfterTheirStoreIsGoneChangeNothing) {
  naru::test::EnsureApplication();
  naru::test::PrivateSecretService service(Keyring::None);
  ASSERT_TRUE(service.ok()) << service.error();
  TempDir home;
  CreatePasswordFolder(home.path());
  WriteAll(PasswordFilePath(home.path()), kEarlierReference);

  const int before = KeychainSecretStore::JobsInFlight();
  auto answers = std::make_shared<int>(0);
  {
    KeychainSecretStore store(kService);
    store.Write("0123456789abcdef0123456789abcdef", "Kx9!wQ2m", [answers](const auto&) { ++*answers; });
    store.Read("0123456789abcdef0123456789abcdef", [answers](const auto&) { ++*answers; });
    RememberedPassword(home.path(), store).Store(Pw("Kx9!wQ2m"), [answers](const auto&) { ++*answers; });
    EXPECT_EQ(KeychainSecretStore::JobsInFlight(), before + 3);
  }
  // The jobs run on to the keyring's refusal and delete themselves; nothing hears of it.
  ASSERT_TRUE(naru::test::WaitFor([&] {
    // A job deletes itself with deleteLater, which only a running event loop would carry out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return KeychainSecretStore::JobsInFlight() == before;
  }));
  EXPECT_EQ(*answers, 0);
  EXPECT_EQ(ReadAll(PasswordFilePath(home.path())), kEarlierReference);
}

/// The window, remembering through a private keyring that has none yet. It learns the sensor's
/// password from a configuration file: no sensor is needed to show that the command never waits.
class KeychainWindowTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Before any thread of the window: the daemons are started by forking.
    service_ = std::make_unique<naru::test::PrivateSecretService>(Keyring::None);
    ASSERT_TRUE(service_->ok()) << service_->error();
  }
  void TearDown() override {
    WindowFixture::TearDown();
    service_.reset();
  }
  void OpenWithPasswordFromFile(ISecretStore& store) {
    OpenWindow(&store);
    ParameterBlock block = link_->records.Snapshot().params;
    StoreForm(FormValues{}, block);  // a profile the form accepts: the window's start values
    SetFieldText(block.password, "Zq8#kv2P");
    WriteAll(home_ / "site.kcfg", std::string(reinterpret_cast<const char*>(&block), sizeof block));
    files_.nextOpen = QString::fromStdString(home_ / "site.kcfg");
    window_->RunCommand(ID_LOAD_FROM_FILE);
    ASSERT_TRUE(messages_.Saw(QStringLiteral("Load config from file is done")));
  }
  void SaveWithPrompt() {
    auto prompt = naru::test::AnswerPrompt(QStringLiteral("Zq8#kv2P"));
    window_->RunCommand(ID_SAVE_TO_SENSOR);
    EXPECT_TRUE(window_->authenticated());
  }
  int Notices() const {
    int n = 0;
    for (const auto& shown : messages_.shown)
      n += shown.text.startsWith(QStringLiteral("The password could not be remembered"));
    return n;
  }

  std::unique_ptr<naru::test::PrivateSecretService> service_;
};

TEST_F(KeychainWindowTest, WindowClosedWhileTheKeyringAnswersLater) {
  KeychainSecretStore store(kService);
  const int before = KeychainSecretStore::JobsInFlight();
  OpenWithPasswordFromFile(store);
  SaveWithPrompt();
  // Closed at once, with the keyring's job still running: its refusal reaches nothing.
  EXPECT_EQ(KeychainSecretStore::JobsInFlight(), before + 1);
  window_.reset();
  link_.reset();
  ASSERT_TRUE(naru::test::WaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return KeychainSecretStore::JobsInFlight() == before;
  }));
  EXPECT_EQ(Notices(), 0);
  EXPECT_FALSE(std::filesystem::exists(PasswordFilePath(home_.path())));
}

TEST_F(KeychainWindowTest, RefusalOfANewKeyringIsToldAfterTheCommandReturned) {
  KeychainSecretStore store(kService);
  const int before = KeychainSecretStore::JobsInFlight();
  OpenWithPasswordFromFile(store);
  SaveWithPrompt();
  EXPECT_EQ(KeychainSecretStore::JobsInFlight(), before + 1);
  EXPECT_EQ(Notices(), 0);
  ASSERT_TRUE(naru::test::WaitFor([&] { return Notices() == 1; }));
  EXPECT_FALSE(std::filesystem::exists(PasswordFilePath(home_.path())));
  EXPECT_FALSE(InClear(service_->keyringFolder(), "Zq8#kv2P"));
}

}  // namespace
}  // namespace naru::app
