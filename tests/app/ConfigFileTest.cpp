// The 272-byte configuration file: round trip, short, long and odd files.
#include "app/core/ConfigFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/app/FileTestHelpers.h"
#include "tests/app/TempDir.h"

namespace naru::app {
namespace {

using naru::testing::ReadAll;
using naru::testing::TempDir;
using naru::testing::WriteAll;

// Tests the configuration file's reads and writes against filled ParameterBlock values.
// PatternBlock sets each byte to (offset * 7 + seed) & 0xFF; for example, seed 3 gives byte 40 the
// value 283 & 0xFF = 27. Two seeds that differ modulo 256 therefore differ at every offset. Bytes
// turns a block into a string, so whole blocks and file contents compare as strings. Each test
// writes into its own TempDir, then checks ReadConfigFile's result code and the block's bytes, or
// what ConfigFileWriter left on disk.
ParameterBlock PatternBlock(unsigned seed) {
  ParameterBlock block;
  auto* bytes = reinterpret_cast<unsigned char*>(&block);
  for (std::size_t i = 0; i < sizeof block; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
  return block;
}

std::string Bytes(const ParameterBlock& block) { return std::string(reinterpret_cast<const char*>(&block), sizeof block); }

// Only a final ".kcfg" counts as the extension: a bare "kcfg" or a ".kcfg.bak" name still gets it
// appended.
TEST(ConfigFilePath, AppendsTheExtensionOnlyWhenMissing) {
  EXPECT_EQ(ConfigFilePath("/x/site"), "/x/site.kcfg");
  EXPECT_EQ(ConfigFilePath("/x/a.kcfg"), "/x/a.kcfg");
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

  // Starting from seed 99 means every byte differs from the saved block, so a read that skipped
  // any byte would fail the comparison.
  ParameterBlock loaded = PatternBlock(99);
  ASSERT_EQ(ReadConfigFile(dir / "a.kcfg", loaded, &error), ConfigReadResult::Ok);
  EXPECT_EQ(Bytes(loaded), Bytes(saved));
}

TEST(ConfigFile, ShortFileReplacesOnlyItsBytes) {
  TempDir dir;
  const std::string shortFile(100, '\x5A');
  WriteAll(dir / "short.kcfg", shortFile);
  const ParameterBlock before = PatternBlock(1);
  ParameterBlock block = before;
  ASSERT_EQ(ReadConfigFile(dir / "short.kcfg", block, nullptr), ConfigReadResult::Ok);
  const std::string after = Bytes(block);
  EXPECT_EQ(after.substr(0, 100), shortFile);
  // Bytes 100 to 271 must keep the seed-1 pattern the block had before the read.
  EXPECT_EQ(after.substr(100), Bytes(before).substr(100));
}

TEST(ConfigFile, EmptyFileChangesNothingAndLongFileIsCut) {
  TempDir dir;
  WriteAll(dir / "empty.kcfg", "");
  const ParameterBlock before = PatternBlock(5);
  ParameterBlock block = before;
  ASSERT_EQ(ReadConfigFile(dir / "empty.kcfg", block, nullptr), ConfigReadResult::Ok);
  EXPECT_EQ(Bytes(block), Bytes(before));

  // The block still holds the seed-5 pattern, so only a full 272-byte read can make it equal the
  // seed-8 source; the extra 5000 bytes are ignored.
  const ParameterBlock source = PatternBlock(8);
  WriteAll(dir / "long.kcfg", Bytes(source) + std::string(5000, '\xEE'));
  ASSERT_EQ(ReadConfigFile(dir / "long.kcfg", block, nullptr), ConfigReadResult::Ok);
  EXPECT_EQ(Bytes(block), Bytes(source));
}

TEST(ConfigFile, SavingOverALongerFileKeepsItsTail) {
  TempDir dir;
  const std::string tail(50, 'T');
  WriteAll(dir / "b.kcfg", std::string(272, 'O') + tail);
  const ParameterBlock block = PatternBlock(2);
  ConfigFileWriter writer;
  ASSERT_TRUE(writer.Open(dir / "b.kcfg"));
  ASSERT_TRUE(writer.Write(block, nullptr));
  // The writer overwrites the first 272 bytes in place and keeps the 50-byte tail, so the file
  // stays 322 bytes long.
  EXPECT_EQ(ReadAll(dir / "b.kcfg"), Bytes(block) + tail);
}

TEST(ConfigFile, MissingFileAndUnreadableFolder) {
  TempDir dir;
  ParameterBlock block = PatternBlock(4);
  EXPECT_EQ(ReadConfigFile(dir / "missing.kcfg", block, nullptr), ConfigReadResult::OpenFailed);
  // A folder opens but cannot be read: the block stays as it was and the reason is given.
  std::string error;
  EXPECT_EQ(ReadConfigFile(dir.path(), block, &error), ConfigReadResult::ReadFailed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Bytes(block), Bytes(PatternBlock(4)));

  ConfigFileWriter writer;
  // Open returns false when the parent folders do not exist.
  EXPECT_FALSE(writer.Open(dir / "no/such/folder/x.kcfg"));
}

}  // namespace
}  // namespace naru::app
