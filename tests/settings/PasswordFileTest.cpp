// The remembered password: reference file, secret store, earlier layout, unavailable store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "settings/PasswordFile.h"
#include "tests/support/Files.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TempDir.h"

namespace naru::settings {
namespace {

using naru::test::MemorySecretStore;
using naru::test::ReadAll;
using naru::test::TempDir;
using naru::test::WriteAll;

PasswordBytes Pw(const std::string& text) {
  PasswordBytes bytes{};
  // Copies at most the array's size, so longer texts are cut off. The rest stays zero.
  for (std::size_t i = 0; i < text.size() && i < bytes.size(); ++i) bytes[i] = text[i];
  return bytes;
}

/// Load and Store through a store that answers at once (copies share their state).
PasswordBytes LoadNow(RememberedPassword remembered) {
  // loaded is set only if the callback runs before Load returns, which a store that answers at
  // once guarantees.
  std::optional<PasswordBytes> loaded;
  remembered.Load([&](const PasswordBytes& password) { loaded = password; });
  EXPECT_TRUE(loaded.has_value()) << "the load did not end";
  // The fallback password differs from any expected one, so a load that never ended also fails the
  // comparison.
  return loaded.value_or(Pw("not read"));
}
RememberedPassword::StoreOutcome StoreNow(RememberedPassword remembered, const PasswordBytes& password) {
  std::optional<RememberedPassword::StoreOutcome> outcome;
  remembered.Store(password, [&](const RememberedPassword::StoreOutcome& ended) { outcome = ended; });
  EXPECT_TRUE(outcome.has_value()) << "the store did not end";
  return outcome.value_or(RememberedPassword::StoreOutcome{RememberedPassword::StoreResult::Superseded, "not ended"});
}

// With no password file, Load ends with the zero-filled PasswordBytes.
TEST(RememberedPassword, NothingRememberedWithoutAFile) {
  TempDir home;
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(LoadNow(remembered), PasswordBytes{});
}

TEST(RememberedPassword, StoredPasswordComesBackAndIsNotInTheFile) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  const PasswordBytes secret = Pw("Qz7#kLm9");
  {
    RememberedPassword remembered(home.path(), store);
    ASSERT_EQ(StoreNow(remembered, secret).result, RememberedPassword::StoreResult::Stored);
  }
  const std::string file = ReadAll(PasswordFilePath(home.path()));
  // The file holds a reference that ParseReference accepts, never the password text.
  EXPECT_EQ(file.find("Qz7#kLm9"), std::string::npos);
  EXPECT_FALSE(ParseReference(file).empty());
#ifndef _WIN32
  // POSIX modes; Windows keeps it private through its folder.
  struct stat info {};
  ASSERT_EQ(::stat(PasswordFilePath(home.path()).c_str(), &info), 0);
  // The mode bits must be exactly owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
#endif

  // A new instance with the same store follows the file's reference back to the secret.
  RememberedPassword again(home.path(), store);
  EXPECT_EQ(LoadNow(again), secret);

  // Remembering again reuses the reference and replaces the secret.
  ASSERT_EQ(StoreNow(again, Pw("abc")).result, RememberedPassword::StoreResult::Stored);
  // The file bytes are unchanged and the store still holds one entry, so the same reference is
  // reused and only its secret is replaced.
  EXPECT_EQ(ReadAll(PasswordFilePath(home.path())), file);
  EXPECT_EQ(store.secrets.size(), 1U);
  EXPECT_EQ(LoadNow(again), Pw("abc"));
}

// A file in the earlier layout is read as the password itself. Storing the same password moves it
// into the store, and afterwards the file no longer contains it.
TEST(RememberedPassword, EarlierLayoutIsReadAndReplaced) {
  TempDir home;
  CreatePasswordFolder(home.path());
  WriteAll(PasswordFilePath(home.path()), std::string("\x01\x00\x00\x00"
                                                      "secret12",
                                                      12));
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(LoadNow(remembered), Pw("secret12"));

  ASSERT_EQ(StoreNow(remembered, Pw("secret12")).result, RememberedPassword::StoreResult::Stored);
  const std::string file = ReadAll(PasswordFilePath(home.path()));
  EXPECT_EQ(file.find("secret12"), std::string::npos);
  EXPECT_EQ(LoadNow(remembered), Pw("secret12"));
}

// Each of these loads as nothing: an earlier-layout file cut short, text matching neither layout,
// a key with path characters, a key with a non-hex character, a valid 32-hex-digit key followed by
// an extra line, and a 100000-byte file.
TEST(RememberedPassword, OddFilesRememberNothing) {
  const std::string odd[] = {
      std::string("\x01\x00\x00\x00"
                  "short",
                  9),        // earlier layout cut short
      std::string(13, 'x'),  // neither layout
      std::string(kPasswordFileMagic) + "\nkey ../../etc\n",
      std::string(kPasswordFileMagic) + "\nkey 0123456789abcdef0123456789abcdeX\n",
      std::string(kPasswordFileMagic) + "\nkey 0123456789abcdef0123456789abcdef\nmore\n",
      std::string(100000, 'z'),
  };
  for (const auto& content : odd) {
    TempDir home;
    CreatePasswordFolder(home.path());
    WriteAll(PasswordFilePath(home.path()), content);
    MemorySecretStore store;
    RememberedPassword remembered(home.path(), store);
    EXPECT_EQ(LoadNow(remembered), PasswordBytes{}) << content.substr(0, 40);
  }
}

// A reference whose secret was removed from the store loads as nothing, and so does one whose
// store is unavailable.
TEST(RememberedPassword, ReferenceWhoseSecretIsGoneRemembersNothing) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  ASSERT_EQ(StoreNow(remembered, Pw("pw")).result, RememberedPassword::StoreResult::Stored);
  store.secrets.clear();
  EXPECT_EQ(LoadNow(remembered), PasswordBytes{});
  store.available = false;
  EXPECT_EQ(LoadNow(remembered), PasswordBytes{});
}

TEST(RememberedPassword, UnavailableStoreWritesNothingAnywhere) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  store.available = false;
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(StoreNow(remembered, Pw("clear123")).result, RememberedPassword::StoreResult::NoSecretStore);
  EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
}

// FileNotWritten is returned after the secret was stored, and the file in the way is left exactly
// as it was.
TEST(RememberedPassword, UnwritableFolderIsReportedAfterTheSecretIsStored) {
  TempDir home;
  // ".kevo" is a file here, so no password file can be made in it.
  WriteAll(home / ".kevo", "in the way");
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(StoreNow(remembered, Pw("pw")).result, RememberedPassword::StoreResult::FileNotWritten);
  EXPECT_EQ(ReadAll(home / ".kevo"), "in the way");
}

// After a refusal no password file remains, whatever it held before, and the store's own reason is
// passed back in the outcome.
TEST(RememberedPassword, RefusalLeavesNoPasswordFileBehind) {
  // Whatever the file held before, it named or held a password that is no longer the confirmed
  // one: after a refusal there is no file, and the store's reason comes back.
  const struct {
    const char* name;
    std::string content;
  } before[] = {
      {"reference", std::string(kPasswordFileMagic) + "\nkey 0123456789abcdef0123456789abcdef\n"},
      {"earlier layout", std::string("\x01\x00\x00\x00"
                                     "oldpass1",
                                     12)},
  };
  for (const auto& c : before) {
    TempDir home;
    CreatePasswordFolder(home.path());
    WriteAll(PasswordFilePath(home.path()), c.content);
    MemorySecretStore store;
    store.available = false;
    store.refusal = "Locked collection";
    // StoreNow takes the instance by value, so a temporary is enough here.
    const auto outcome = StoreNow(RememberedPassword(home.path(), store), Pw("newpass1"));
    EXPECT_EQ(outcome.result, RememberedPassword::StoreResult::NoSecretStore) << c.name;
    EXPECT_EQ(outcome.reason, "Locked collection") << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path()))) << c.name;
  }
}

// While the store holds the request, the instance that made it is destroyed. The callback still
// runs when the store answers, and only then is the file written, or not.
TEST(RememberedPassword, NothingChangesUntilTheStoreAnswersEvenAfterTheOwnerIsGone) {
  for (const bool storeTakesIt : {true, false}) {
    TempDir home;
    CreatePasswordFolder(home.path());
    MemorySecretStore store;
    store.hold = true;
    store.available = storeTakesIt;
    std::optional<RememberedPassword::StoreResult> result;
    {
      RememberedPassword remembered(home.path(), store);
      remembered.Store(Pw("Ab3$Ab3$"), [&](const RememberedPassword::StoreOutcome& o) { result = o.result; });
    }
    // The prompt is still open: no file yet, no answer yet.
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
    ASSERT_EQ(store.heldCount(), 1U);

    store.AnswerHeld();
    ASSERT_TRUE(result.has_value());
    // Clearing hold lets the following LoadNow get its answer at once.
    store.hold = false;
    if (storeTakesIt) {
      EXPECT_EQ(*result, RememberedPassword::StoreResult::Stored);
      EXPECT_EQ(LoadNow(RememberedPassword(home.path(), store)), Pw("Ab3$Ab3$"));
    } else {
      EXPECT_EQ(*result, RememberedPassword::StoreResult::NoSecretStore);
      EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
    }
  }
}

// The first callback always gets Superseded. The second request's answer alone decides: if it
// fails, nothing is remembered, even when the first was taken.
TEST(RememberedPassword, TheLatestStoreDecides) {
  // Two passwords confirmed while the store still holds the first answer: the second one's
  // answer alone decides what is remembered, whatever the first answer was.
  const struct {
    bool firstTaken, secondTaken;
    RememberedPassword::StoreResult last;
    PasswordBytes loaded;
  } cases[] = {
      {true, true, RememberedPassword::StoreResult::Stored, Pw("second22")},
      {false, true, RememberedPassword::StoreResult::Stored, Pw("second22")},
      {true, false, RememberedPassword::StoreResult::NoSecretStore, PasswordBytes{}},
  };
  for (const auto& c : cases) {
    TempDir home;
    CreatePasswordFolder(home.path());
    MemorySecretStore store;
    store.hold = true;
    RememberedPassword remembered(home.path(), store);
    std::vector<RememberedPassword::StoreResult> results;
    const auto record = [&](const RememberedPassword::StoreOutcome& o) { results.push_back(o.result); };
    remembered.Store(Pw("first111"), record);
    remembered.Store(Pw("second22"), record);
    // Availability is set just before each answer, so each pending request sees its own value.
    store.available = c.firstTaken;
    store.AnswerNext();
    store.available = c.secondTaken;
    store.AnswerNext();
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0], RememberedPassword::StoreResult::Superseded);
    EXPECT_EQ(results[1], c.last);
    store.hold = false;
    // Both are reset so the final load answers at once from the current store.
    store.available = true;
    EXPECT_EQ(LoadNow(remembered), c.loaded) << c.firstTaken << c.secondTaken;
  }
}

// The load callback waits for the store's answer, even after its instance has been destroyed.
TEST(RememberedPassword, LoadEndsWhenTheStoreAnswers) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  ASSERT_EQ(StoreNow(RememberedPassword(home.path(), store), Pw("Kq2*Kq2*")).result,
            RememberedPassword::StoreResult::Stored);
  store.hold = true;
  std::optional<PasswordBytes> loaded;
  {
    RememberedPassword remembered(home.path(), store);
    remembered.Load([&](const PasswordBytes& p) { loaded = p; });
  }
  EXPECT_FALSE(loaded.has_value());
  store.AnswerHeld();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, Pw("Kq2*Kq2*"));
}

}  // namespace
}  // namespace naru::settings
