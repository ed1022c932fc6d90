// The remembered password against the desktop's real Secret Service (gnome-keyring in a private
// D-Bus session, as the test command starts it), and without any secret store at all.
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/core/PasswordFile.h"
#include "app/platform/KeychainSecretStore.h"
#include "tests/app/FileTestHelpers.h"
#include "tests/app/GuiTestSupport.h"
#include "tests/app/TempDir.h"

namespace naru::app {
namespace {

using naru::testing::ReadAll;
using naru::testing::TempDir;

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

TEST(KeychainSecretStore, RemembersThroughTheRealSecretService) {
  if (!HasSessionBus())
    GTEST_SKIP() << "no D-Bus session bus, so no Secret Service: run the tests as "
                    "dbus-run-session -- bash -c 'echo -n naru-test | gnome-keyring-daemon --unlock "
                    "--components=secrets; ctest ...' (scripts/test.sh does)";
  naru::testing::EnsureApplication();
  KeychainSecretStore store(kService);
  // Probe: is there a Secret Service on this bus at all?
  std::string probe;
  if (store.Read("naru-probe-entry-that-does-not-exist", probe) == ISecretStore::ReadStatus::Unavailable)
    GTEST_SKIP() << "the session bus has no usable Secret Service (" << store.lastError()
                 << "); start gnome-keyring-daemon --unlock --components=secrets in the test's D-Bus session";

  TempDir home;
  CreatePasswordFolder(home.path());
  RememberedPassword remembered(home.path(), store);
  const PasswordBytes secret = Pw("Kx9!wQ2m");
  ASSERT_EQ(remembered.Store(secret), RememberedPassword::StoreResult::Stored) << store.lastError();
  const std::string key = ParseReference(ReadAll(PasswordFilePath(home.path())));
  ASSERT_FALSE(key.empty());

  RememberedPassword nextRun(home.path(), store);
  EXPECT_EQ(nextRun.Load(), secret);

  // Nowhere on disk in the clear: not in the profile folder, not in the keyring's own files.
  EXPECT_FALSE(InClear(home.path(), "Kx9!wQ2m"));
  if (const char* userHome = std::getenv("HOME")) {
    EXPECT_FALSE(InClear(std::filesystem::path(userHome) / ".local/share/keyrings", "Kx9!wQ2m"));
  }

  DeleteEntry(key);
  EXPECT_EQ(RememberedPassword(home.path(), store).Load(), PasswordBytes{});
}

TEST(KeychainSecretStore, WithoutASecretStoreNothingIsWrittenAnywhere) {
  // A bus that does not exist: the store must say no, and the password stays off the disk.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/naru-test-bus", 1);
  naru::testing::EnsureApplication();
  KeychainSecretStore store(kService, 10000);
  TempDir home;
  CreatePasswordFolder(home.path());
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(remembered.Store(Pw("Kx9!wQ2m")), RememberedPassword::StoreResult::NoSecretStore);
  EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
  EXPECT_EQ(remembered.Load(), PasswordBytes{});
}

}  // namespace
}  // namespace naru::app
