// The 272-byte configuration file: round trip, files of another size refused, odd files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "settings/ConfigFile.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace naru::settings {
namespace {

using naru::test::ReadAll;
using naru::test::TempDir;
using naru::test::WriteAll;

ParameterBlock PatternBlock(unsigned seed) {
  ParameterBlock block;
  auto* bytes = reinterpret_cast<unsigned char*>(&block);
  for (std::size_t i = 0; i < sizeof block; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
  return block;
}

std::string Bytes(const ParameterBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

TEST(ConfigFilePath, AppendsTheExtensionOnlyWhenMissing) {
  EXPECT_EQ(ConfigFilePath("/x/site"), "/x/site.kcfg");
  EXPECT_EQ(ConfigFilePath("/x/a.kcfg"), "/x/a.kcfg");
  EXPECT_EQ(ConfigFilePath("/x/A.KCFG"), "/x/A.KCFG");  // as the save dialog saw it
  EXPECT_EQ(ConfigFilePath("kcfg"), "kcfg.kcfg");
  EXPECT_EQ(ConfigFilePath("/x/b.kcfg.bak"), "/x/b.kcfg.bak.kcfg");
}

TEST(ConfigFile, SavedAndLoadedGivesTheSame272Bytes) {
  TempDir dir;
  const ParameterBlock saved = PatternBlock(3);
  ConfigFileWriter writer;
  ASSERT_TRUE(writer.Open(dir / "a.kcfg"));
  std::string error;
  ASSERT_TRUE(writer.Write(saved, &error)) << error;
  EXPECT_EQ(ReadAll(dir / "a.kcfg"), Bytes(saved));

  ParameterBlock loaded = PatternBlock(99);
  ASSERT_EQ(ReadConfigFile(dir / "a.kcfg", loaded, &error), ConfigReadResult::Ok);
  EXPECT_EQ(Bytes(loaded), Bytes(saved));
}

#ifndef _WIN32
// POSIX file modes and the umask.
TEST(ConfigFile, AProfileIsTheUsersAloneNewOrNot) {
  // It holds the sensor's password: 0600 whatever the umask, even over a file others could read.
  TempDir dir;
  const mode_t old = ::umask(022);
  WriteAll(dir / "shared.kcfg", "x");
  ASSERT_EQ(::chmod((dir / "shared.kcfg").c_str(), 0644), 0);
  for (const char* name : {"new.kcfg", "shared.kcfg"}) {
    ConfigFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / name));
    if (std::string(name) == "new.kcfg") {  // created private: never readable by others, not even empty
      EXPECT_EQ(std::filesystem::status(dir / name).permissions(), std::filesystem::perms(0600));
    }
    std::string error;
    ASSERT_TRUE(writer.Write(PatternBlock(1), &error)) << error;
    EXPECT_EQ(std::filesystem::status(dir / name).permissions(), std::filesystem::perms(0600)) << name;
  }
  ::umask(old);
}
#endif

TEST(ConfigFile, AFileOfAnyOtherSizeIsRefusedAndChangesNothing) {
  TempDir dir;
  const std::string profile = Bytes(PatternBlock(8));
  const struct {
    const char* name;
    std::string content;
    std::string error;
  } cases[] = {
      {"empty", "", "holds 0 bytes, not the 272 of a configuration file"},
      {"one byte", "x", "holds 1 byte, not the 272 of a configuration file"},
      {"short", std::string(100, '\x5A'), "holds 100 bytes, not the 272 of a configuration file"},
      {"one byte short", profile.substr(0, 271), "holds 271 bytes, not the 272 of a configuration file"},
      {"one byte more", profile + "\n", "holds 273 bytes, not the 272 of a configuration file"},
      {"a profile with a long tail", profile + std::string(5000, '\xEE'),
       "holds 5272 bytes, not the 272 of a configuration file"},
      {"a calibration table", "liters,data\n0,100\n800,3900\n", "holds 27 bytes, not the 272 of a configuration file"},
  };
  const ParameterBlock before = PatternBlock(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / "odd.kcfg", c.content);
    ParameterBlock block = before;
    std::string error;
    EXPECT_EQ(ReadConfigFile(dir / "odd.kcfg", block, &error), ConfigReadResult::WrongSize);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Bytes(block), Bytes(before));
  }
}

// A longer file would keep bytes that make it a file no load takes: the save makes it one block.
TEST(ConfigFile, SavingOverALongerFileMakesItOneBlockThatLoadsAgain) {
  TempDir dir;
  const std::string tail(50, 'T');
  WriteAll(dir / "b.kcfg", std::string(272, 'O') + tail);
  const ParameterBlock block = PatternBlock(2);
  ConfigFileWriter writer;
  ASSERT_TRUE(writer.Open(dir / "b.kcfg"));
  ASSERT_TRUE(writer.Write(block, nullptr));
  EXPECT_EQ(ReadAll(dir / "b.kcfg"), Bytes(block));
  ParameterBlock loaded{};
  EXPECT_EQ(ReadConfigFile(dir / "b.kcfg", loaded, nullptr), ConfigReadResult::Ok);
}

TEST(ConfigFile, MissingFileAndUnreadableFolder) {
  TempDir dir;
  ParameterBlock block = PatternBlock(4);
  EXPECT_EQ(ReadConfigFile(dir / "missing.kcfg", block, nullptr), ConfigReadResult::OpenFailed);
  // A folder is not opened at all; a file that opens but cannot be read (/proc/self/mem fails
  // every read at offset 0) gives the reason. The block stays as it was either way.
  std::string error;
  EXPECT_EQ(ReadConfigFile(dir.path(), block, &error), ConfigReadResult::OpenFailed);
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(ReadConfigFile("/proc/self/mem", block, &error), ConfigReadResult::ReadFailed);
  EXPECT_EQ(error, "Input/output error after 0 bytes");
  EXPECT_EQ(Bytes(block), Bytes(PatternBlock(4)));

  ConfigFileWriter writer;
  EXPECT_FALSE(writer.Open(dir / "no/such/folder/x.kcfg"));
}

#ifndef _WIN32
// POSIX file kinds (a FIFO, /dev/zero) and their error texts.
TEST(ConfigFile, EveryKindOfPathLoadsOrIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.kcfg").c_str(), 0600), 0);  // nobody writes to it: an open that waits hangs
  const std::string fromFile = Bytes(PatternBlock(9));
  WriteAll(dir / "short.kcfg", fromFile.substr(0, 100));
  WriteAll(dir / "long.kcfg", fromFile + std::string(3000, 'L'));
  WriteAll(dir / "exact.kcfg", fromFile);
  const ParameterBlock before = PatternBlock(4);
  struct Case {
    const char* name;
    std::string path;
    ConfigReadResult result;
    std::string error;
    std::size_t bytesFromFile;
  };
  const Case cases[] = {
      {"folder", dir / "folder", ConfigReadResult::OpenFailed, "Is a directory", 0},
      {"FIFO", dir / "pipe.kcfg", ConfigReadResult::OpenFailed, "is a FIFO, not a regular file", 0},
      {"device", "/dev/zero", ConfigReadResult::OpenFailed, "is a device, not a regular file", 0},
      {"missing", dir / "missing.kcfg", ConfigReadResult::OpenFailed, "No such file or directory", 0},
      {"too short", dir / "short.kcfg", ConfigReadResult::WrongSize,
       "holds 100 bytes, not the 272 of a configuration file", 0},
      {"too long", dir / "long.kcfg", ConfigReadResult::WrongSize,
       "holds 3272 bytes, not the 272 of a configuration file", 0},
      {"a profile", dir / "exact.kcfg", ConfigReadResult::Ok, "", 272},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterBlock block = before;
    std::string error;
    EXPECT_EQ(ReadConfigFile(c.path, block, &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Bytes(block), fromFile.substr(0, c.bytesFromFile) + Bytes(before).substr(c.bytesFromFile));
  }
  // Saving refuses the same paths at the open, and leaves them as they were.
  for (const auto& c :
       std::vector<std::pair<std::string, std::string>>{{dir / "folder", "Is a directory"},
                                                        {dir / "pipe.kcfg", "is a FIFO, not a regular file"},
                                                        {"/dev/null", "is a device, not a regular file"}}) {
    SCOPED_TRACE(c.first);
    ConfigFileWriter writer;
    std::string reason;
    EXPECT_FALSE(writer.Open(c.first, &reason));
    EXPECT_EQ(reason, c.second);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.kcfg"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}
#endif

#ifndef _WIN32
// Symbolic links, which Windows gives only to privileged users.
TEST(ConfigFile, SavingReplacesTheFileAsOneStepAndKeepsALinkALink) {
  TempDir dir;
  WriteAll(dir / "real.kcfg", std::string(300, 'O'));
  std::filesystem::create_symlink(dir / "real.kcfg", dir / "link.kcfg");
  const ParameterBlock block = PatternBlock(6);
  ConfigFileWriter writer;
  ASSERT_TRUE(writer.Open(dir / "link.kcfg"));
  std::string error;
  ASSERT_TRUE(writer.Write(block, &error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.kcfg"));
  EXPECT_EQ(ReadAll(dir / "real.kcfg"), Bytes(block));
  // Only the two names are left: the temporary file was renamed into place.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);
}
#endif

}  // namespace
}  // namespace naru::settings
