// naructl takes the password that the window remembered: the window's QtKeychain store writes the
// secret, naructl's libsecret store reads the very same entry. Runs against the desktop's real
// Secret Service (gnome-keyring in the test command's private D-Bus session) and skips without one.
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/platform/KeychainSecretStore.h"
#include "cli/platform/LibsecretSecretStore.h"
#include "settings/PasswordFile.h"
#include "sim/SimSensor.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace naru {
namespace {

using namespace std::chrono_literals;
using settings::PasswordBytes;
using settings::RememberedPassword;

/// The service name of the window's entries: naructl reads only those.
constexpr const char* kService = "naru-configurator";

// Counts a variable that is set but empty as no bus, so both an unset and a blank
// DBUS_SESSION_BUS_ADDRESS skip the tests.
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

// Each test gets its own temporary home_ for the password file. key_ holds the keyring key that
// the file refers to, so TearDown can remove the real keyring entry the test made.
class RememberedByTheWindow : public ::testing::Test {
 protected:
  // Skips in two stages: first when there is no bus, then when libsecret reports Unavailable for a
  // key that cannot exist. NotFound means the Secret Service answers, so the tests run.
  void SetUp() override {
    if (!HasSessionBus()) GTEST_SKIP() << "no D-Bus session bus, so no Secret Service (scripts/test.sh starts one)";
    naru::test::EnsureApplication();
    settings::ISecretStore::ReadResult probe;
    cli::platform::LibsecretSecretStore(kService).Read("naru-probe-entry-that-does-not-exist",
                                                       [&probe](settings::ISecretStore::ReadResult r) { probe = r; });
    // probe is checked as soon as Read returns, so this relies on the libsecret store calling back
    // before it returns.
    if (probe.status == settings::ISecretStore::ReadStatus::Unavailable)
      GTEST_SKIP() << "the session bus has no usable Secret Service: " << probe.error;
  }
  void TearDown() override {
    // key_ stays empty when SetUp skipped or the helper failed, and then there is no entry to
    // delete.
    if (key_.empty()) return;
    QKeychain::DeletePasswordJob job(QString::fromUtf8(kService));
    // QtKeychain jobs delete themselves once finished unless told otherwise, and this job lives on
    // the stack.
    job.setAutoDelete(false);
    job.setKey(QString::fromStdString(key_));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, finished or ten seconds, ends the loop, so a stuck keyring cannot
    // hang teardown. The delete's result is never checked.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
  }

  /// Remembers `password` as the window does after a successful prompt.
  void RememberThroughTheWindow(const PasswordBytes& password) {
    // The window's QtKeychain store: its answers arrive through the Qt event loop, hence WaitFor
    // below.
    app::KeychainSecretStore store(kService);
    settings::CreatePasswordFolder(home_.path());
    // The callback holds the shared_ptr by value, so the optional stays alive even if Store
    // answers after this helper has returned.
    auto outcome = std::make_shared<std::optional<RememberedPassword::StoreOutcome>>();
    RememberedPassword(home_.path(), store).Store(password, [outcome](const auto& ended) { *outcome = ended; });
    // An ASSERT in this void helper returns only from the helper. The test itself goes on, so
    // callers check key_ afterwards.
    ASSERT_TRUE(naru::test::WaitFor([&] { return outcome->has_value(); }));
    ASSERT_EQ(outcome->value().result, RememberedPassword::StoreResult::Stored) << outcome->value().reason;
    std::ifstream in(settings::PasswordFilePath(home_.path()));
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The password file holds only a reference to the keyring entry. The parsed key is the one
    // both stores are asked for below.
    key_ = settings::ParseReference(content);
  }

  test::TempDir home_;
  std::string key_;
};

TEST_F(RememberedByTheWindow, NaructlsStoreReadsTheWindowsEntryByteForByte) {
  // Every kind of byte a sensor's password may hold: zeros, a control byte, 8-bit characters.
  const PasswordBytes password = {'A', 'b', '\x01', '\xe9', '\xff', '\0', '\0', '\0'};
  RememberThroughTheWindow(password);
  // Catches a failed RememberThroughTheWindow, whose ASSERTs end only that helper.
  ASSERT_FALSE(key_.empty());

  cli::platform::LibsecretSecretStore store(kService);
  std::optional<PasswordBytes> loaded;
  // Load is called with no waiting: the libsecret store answers before returning, so loaded is
  // either set or stays empty.
  RememberedPassword(home_.path(), store).Load([&loaded](const PasswordBytes& p) { loaded = p; });
  ASSERT_TRUE(loaded.has_value()) << "the libsecret store answers before Load returns";
  EXPECT_EQ(*loaded, password);

  // And the other way round: what naructl's store writes, the window's store reads.
  std::optional<bool> written;
  // Overwrites the same key that the window wrote, so the window's read below can only see
  // naructl's bytes.
  store.Write(key_, "Zz\x02", [&written](const settings::ISecretStore::WriteResult& r) { written = r.ok; });
  ASSERT_EQ(written, std::optional<bool>(true));
  app::KeychainSecretStore window(kService);
  auto read = std::make_shared<std::optional<settings::ISecretStore::ReadResult>>();
  window.Read(key_, [read](settings::ISecretStore::ReadResult r) { *read = std::move(r); });
  ASSERT_TRUE(naru::test::WaitFor([&] { return read->has_value(); }));
  EXPECT_EQ(read->value().secret, "Zz\x02");
}

TEST_F(RememberedByTheWindow, NaructlsStoreForgetsTheWindowsEntry) {
  RememberThroughTheWindow({'A', 'b', 'c', '\0', '\0', '\0', '\0', '\0'});
  ASSERT_FALSE(key_.empty());
  cli::platform::LibsecretSecretStore store(kService);
  std::optional<RememberedPassword::ForgetResult> result;
  // Forget must remove both the password file and the keyring entry. The window's read afterwards
  // must find NotFound, not the old secret.
  RememberedPassword(home_.path(), store).Forget([&result](const auto& outcome) { result = outcome.result; });
  ASSERT_TRUE(result.has_value()) << "the libsecret store answers before Forget returns";
  EXPECT_EQ(*result, RememberedPassword::ForgetResult::Forgotten);
  EXPECT_FALSE(std::filesystem::exists(settings::PasswordFilePath(home_.path())));

  app::KeychainSecretStore window(kService);
  auto read = std::make_shared<std::optional<settings::ISecretStore::ReadResult>>();
  window.Read(key_, [read](settings::ISecretStore::ReadResult r) { *read = std::move(r); });
  ASSERT_TRUE(naru::test::WaitFor([&] { return read->has_value(); }));
  EXPECT_EQ(read->value().status, settings::ISecretStore::ReadStatus::NotFound);
}

TEST_F(RememberedByTheWindow, NaructlWritesWithTheRememberedPasswordAndRefusesAStaleOne) {
  test::TempDir ports;
  sim::SimOptions options;
  options.portDir = ports.path();
  options.portNumber = 2;
  sim::SimSensor sensor(options);
  sensor.EditRecords([](RecordData& r) { SetFieldText(r.params.password, "rem-pw"); });
  std::string error;
  ASSERT_TRUE(sensor.Start(&error)) << error;
  // HOME points naructl at this test's password file. The bare NARU_PASSWORD name keeps that
  // variable from giving a password, so the remembered one is the only source.
  const std::vector<std::string> env = {"HOME=" + home_.path(), "NARU_PORT_DIR=" + ports.path(), "NARU_PASSWORD"};

  const struct {
    PasswordBytes remembered;
    int exitCode;
  } cases[] = {
      {{'r', 'e', 'm', '-', 'p', 'w', '\0', '\0'}, 0},
      {{'r', 'e', 'm', '-', 'p', 'w', '\0', 'x'}, 5},  // compared over all 8 bytes, as in the window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    // Remembers again for each case, so the second case replaces the password of the first before
    // naructl runs.
    RememberThroughTheWindow(c.remembered);
    test::ChildProcess child({NARUCTL_PATH, "factory-reset", "--yes"}, env);
    ASSERT_TRUE(child.Wait(60s));
    EXPECT_EQ(child.exitCode(), c.exitCode) << child.err;
    // Only the refused case is checked for the message naming the remembered password as the one
    // that failed.
    if (c.exitCode == 5) {
      EXPECT_NE(child.err.find("the remembered password"), std::string::npos) << child.err;
    }
  }
}

}  // namespace
}  // namespace naru
