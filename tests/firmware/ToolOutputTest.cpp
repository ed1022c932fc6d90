// Files made by other programs: Intel HEX written by GNU objcopy, lines encrypted by Crypto++'s own
// DefaultEncryptorWithMAC (tools/default_encryptor.cpp), and naru-fwpack run as a command. They
// run through a POSIX shell, so these tests are the Linux build's.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/FirmwarePacker.h"
#include "firmware/core/LineCodec.h"
#include "tests/support/FirmwareTestSupport.h"

namespace naru {
namespace {

using test::kTestPassPhrase;
using test::TempDir;

/// Reads a firmware file as the update's readings do and returns the programmed bytes by address.
std::map<std::uint32_t, std::uint8_t> ProgrammedBytes(const std::string& path, const std::string& checkLine,
                                                      FirmwareImageInfoStore& info) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  CFirmwareFile file(kTestPassPhrase, checkLine, info);
  EXPECT_TRUE(file.Open(path));
  std::uint16_t count = 0;
  EXPECT_EQ(file.Validate(count), UPGRADE_SUCCESS);
  file.BeginReading();
  for (int line = 1; line <= count - 2; ++line) {
    HexRecord r;
    std::uint32_t address = 0;
    const UpgradeResult result = file.NextRecord(true, r, address);
    EXPECT_EQ(result, UPGRADE_SUCCESS) << "line " << line;
    if (result != UPGRADE_SUCCESS) break;
    if (r.recordType == 0)
      for (std::uint32_t i = 0; i < r.byteCount; ++i) bytes[address + i] = r.data[i];
  }
  return bytes;
}

void ExpectImageAt(const std::map<std::uint32_t, std::uint8_t>& bytes, const std::vector<std::uint8_t>& image,
                   std::uint32_t base) {
  ASSERT_EQ(bytes.size(), image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    const auto it = bytes.find(base + static_cast<std::uint32_t>(i));
    ASSERT_NE(it, bytes.end()) << "offset " << i;
    ASSERT_EQ(it->second, image[i]) << "offset " << i;
  }
}

TEST(GoldenVectors, ObjcopyIntelHexPackedAndRead) {
  TempDir dir;
  // 56 KiB from 0x08002800 runs past 0x08010000, so objcopy writes two type 04 records.
  const auto image = test::MakeImage(0xE000, {3, 1, 4, 2});
  const std::string hex = test::ObjcopyIntelHex(dir, image, 0x08002800);
  ASSERT_FALSE(hex.empty()) << "objcopy failed";
  ASSERT_NE(hex.find(":020000040801F1"), std::string::npos) << "expected a second extended address record";

  std::string error;
  const auto packed = PackFirmware(hex, kTestPassPhrase, test::TestCheckLine(), &error);
  ASSERT_TRUE(packed) << error;
  const std::string path = dir.File("objcopy.fw.hex");
  test::WriteAll(path, *packed);
  FirmwareImageInfoStore info;
  ExpectImageAt(ProgrammedBytes(path, test::TestCheckLine(), info), image, 0x08002800);
  EXPECT_EQ(info.Get(), (FirmwareImageInfo{3, 1, 4, 2}));
}

TEST(GoldenVectors, FileEncryptedByTheLibrarysDefaultEncryptorReads) {
  TempDir dir;
  const auto image = test::MakeImage(0x600, {1, 2, 3, 1}, 7);
  std::string hex = test::ObjcopyIntelHex(dir, image, 0x08002800);
  ASSERT_FALSE(hex.empty());
  // objcopy ends its lines with CR LF; the encryptor takes the text up to LF as the line.
  std::erase(hex, '\r');
  hex += test::TestCheckLine() + "\n";
  test::WriteAll(dir.File("plain.txt"), hex);
  const std::string path = dir.File("default.fw.hex");
  ASSERT_EQ(test::RunCommand(std::string("'") + NARU_DEFAULT_ENCRYPTOR + "' '" + kTestPassPhrase + "' < '" +
                             dir.File("plain.txt") + "' > '" + path + "'"),
            0);
  FirmwareImageInfoStore info;
  ExpectImageAt(ProgrammedBytes(path, test::TestCheckLine(), info), image, 0x08002800);
  EXPECT_EQ(info.Get(), (FirmwareImageInfo{1, 2, 3, 1}));
}

TEST(Packer, CommandLineToolTakesThePassPhraseFromTheSettingsOnly) {
  TempDir dir;
  test::WriteAll(dir.File("in.hex"), ":04282000DEADBEEF7C\n:00000001FF\n");
  const std::string tool = std::string("'") + NARU_FWPACK + "' ";
  const std::string files = " '" + dir.File("in.hex") + "' '" + dir.File("out.hex") + "'";
  const std::string noSettings =
      "env -u NARU_FW_PASSPHRASE -u NARU_FW_CHECKLINE HOME=" + dir.path() + " XDG_CONFIG_HOME=" + dir.path() + " ";
  // No pass phrase configured: refused (the system file of this machine has none either).
  EXPECT_EQ(test::RunCommand(noSettings + tool + "--check-text x" + files + " 2>/dev/null"), 1);
  const std::string withPass = "env NARU_FW_PASSPHRASE='" + kTestPassPhrase + "' ";
  EXPECT_EQ(test::RunCommand(withPass + tool + "--check-text 'naru test check line'" + files), 0);

  FirmwareImageInfoStore info;
  CFirmwareFile file(kTestPassPhrase, test::TestCheckLine(), info);
  ASSERT_TRUE(file.Open(dir.File("out.hex")));
  std::uint16_t count = 0;
  EXPECT_EQ(file.Validate(count), UPGRADE_SUCCESS);
  EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace naru
