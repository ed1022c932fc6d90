// The remembered password: reference file, secret store, earlier layout, unavailable store.
#include "app/core/PasswordFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/app/FileTestHelpers.h"
#include "tests/app/MemorySecretStore.h"
#include "tests/app/TempDir.h"

namespace naru::app {
namespace {

using naru::testing::MemorySecretStore;
using naru::testing::ReadAll;
using naru::testing::TempDir;
using naru::testing::WriteAll;

// Copies the text into a zero-filled PasswordBytes and drops anything past its size, so whole
// arrays can be compared; Pw("abc") is 'a', 'b', 'c' followed by zeros.
PasswordBytes Pw(const std::string& text) {
  PasswordBytes bytes{};
  for (std::size_t i = 0; i < text.size() && i < bytes.size(); ++i) bytes[i] = text[i];
  return bytes;
}

// Without a password file, Load gives a value-initialised PasswordBytes.
TEST(RememberedPassword, NothingRememberedWithoutAFile) {
  TempDir home;
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(remembered.Load(), PasswordBytes{});
}

TEST(RememberedPassword, StoredPasswordComesBackAndIsNotInTheFile) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  const PasswordBytes secret = Pw("Qz7#kLm9");
  {
    // Scoped so the first object is gone before the file is read and a second one loads it.
    RememberedPassword remembered(home.path(), store);
    ASSERT_EQ(remembered.Store(secret), RememberedPassword::StoreResult::Stored);
  }
  const std::string file = ReadAll(PasswordFilePath(home.path()));
  // The file holds a reference to the store's entry, never the password text itself.
  EXPECT_EQ(file.find("Qz7#kLm9"), std::string::npos);
  EXPECT_FALSE(ParseReference(file).empty());
  struct stat info {};
  ASSERT_EQ(::stat(PasswordFilePath(home.path()).c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  RememberedPassword again(home.path(), store);
  EXPECT_EQ(again.Load(), secret);

  // Remembering again reuses the reference and replaces the secret.
  ASSERT_EQ(again.Store(Pw("abc")), RememberedPassword::StoreResult::Stored);
  // Storing a second password leaves the file byte for byte as it was and keeps a single store
  // entry: the same reference now points to a new secret.
  EXPECT_EQ(ReadAll(PasswordFilePath(home.path())), file);
  EXPECT_EQ(store.secrets.size(), 1U);
  EXPECT_EQ(again.Load(), Pw("abc"));
}

TEST(RememberedPassword, EarlierLayoutIsReadAndReplaced) {
  TempDir home;
  CreatePasswordFolder(home.path());
  // Twelve bytes in the earlier layout; the length argument keeps the embedded zero bytes that a C
  // string would end at.
  WriteAll(PasswordFilePath(home.path()), std::string("\x01\x00\x00\x00" "secret12", 12));
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  EXPECT_EQ(remembered.Load(), Pw("secret12"));

  // Storing after such a load moves the password into the store and rewrites the file without its
  // text.
  ASSERT_EQ(remembered.Store(Pw("secret12")), RememberedPassword::StoreResult::Stored);
  const std::string file = ReadAll(PasswordFilePath(home.path()));
  EXPECT_EQ(file.find("secret12"), std::string::npos);
  EXPECT_EQ(remembered.Load(), Pw("secret12"));
}

TEST(RememberedPassword, OddFilesRememberNothing) {
  // Each of these must load as nothing: an earlier layout cut short, a size that matches neither
  // layout, a key that is a path, a key with a non-hex last character, an extra line after the
  // key, and a 100000-byte file.
  const std::string odd[] = {
      std::string("\x01\x00\x00\x00" "short", 9),     // earlier layout cut short
      std::string(13, 'x'),                            // neither layout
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
    // Only the first 40 bytes go into the failure message.
    EXPECT_EQ(remembered.Load(), PasswordBytes{}) << content.substr(0, 40);
  }
}

TEST(RememberedPassword, ReferenceWhoseSecretIsGoneRemembersNothing) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  ASSERT_EQ(remembered.Store(Pw("pw")), RememberedPassword::StoreResult::Stored);
  // Once the store loses the entry, or becomes unavailable, the leftover reference loads as
  // nothing.
  store.secrets.clear();
  EXPECT_EQ(remembered.Load(), PasswordBytes{});
  store.available = false;
  EXPECT_EQ(remembered.Load(), PasswordBytes{});
}

TEST(RememberedPassword, UnavailableStoreWritesNothingAnywhere) {
  TempDir home;
  CreatePasswordFolder(home.path());
  MemorySecretStore store;
  store.available = false;
  RememberedPassword remembered(home.path(), store);
  // An unavailable store leaves the password folder empty: neither a reference file nor the
  // password text is written.
  EXPECT_EQ(remembered.Store(Pw("clear123")), RememberedPassword::StoreResult::NoSecretStore);
  EXPECT_TRUE(std::filesystem::is_empty(PasswordFolder(home.path())));
}

TEST(RememberedPassword, UnwritableFolderIsReportedAfterTheSecretIsStored) {
  TempDir home;
  // ".kevo" is a file here, so no password file can be made in it.
  WriteAll(home / ".kevo", "in the way");
  MemorySecretStore store;
  RememberedPassword remembered(home.path(), store);
  // The secret is already in the store when the file write fails, and the file in the way is left
  // untouched.
  EXPECT_EQ(remembered.Store(Pw("pw")), RememberedPassword::StoreResult::FileNotWritten);
  EXPECT_EQ(ReadAll(home / ".kevo"), "in the way");
}

}  // namespace
}  // namespace naru::app
