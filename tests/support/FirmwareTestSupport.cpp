/*
 * Builds firmware files for tests: Intel HEX records are formed as text, a pseudo-random image is
 * cut into 16-byte data records behind a type 04 record, and every line is encrypted with a pass
 * phrase and written with CRLF ends. ObjcopyIntelHex has GNU objcopy write the same kind of image
 * as Intel HEX.
 */
#include "tests/support/FirmwareTestSupport.h"

#include <cstdio>
#include <random>

#include "firmware/core/LineCodec.h"

namespace naru::test {

std::string TestCheckLine() { return FormCheckLine("naru test check line"); }

std::string HexLine(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
  // The record starts with the data count, the address high byte, the address low byte and the
  // type, followed by the data and then the checksum.
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                  static_cast<std::uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (const auto b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  // The checksum is the two's complement of the byte sum, so all bytes add to zero mod 256: for
  // ExtendedAddressLine(0x08000000) the bytes 02 00 00 04 08 00 sum to 0x0E, which gives F2 and
  // ":020000040800F2".
  bytes.push_back(static_cast<std::uint8_t>(-sum));
  std::string line = ":";
  char pair[3];
  for (const auto b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    line += pair;
  }
  return line;
}

std::string ExtendedAddressLine(std::uint32_t address) {
  // Only the upper 16 bits are carried here; each data record holds the lower 16 bits as its own
  // address.
  return HexLine(0x04, 0, {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16)});
}

void WriteFirmwareFile(const std::string& path, const std::vector<std::string>& plainLines,
                       const std::string& passPhrase) {
  std::string text;
  for (const auto& line : plainLines) text += EncryptFirmwareLine(line, passPhrase) + "\r\n";
  WriteAll(path, text);
}

std::vector<std::uint8_t> WriteImageFirmwareFile(const std::string& path, std::size_t records,
                                                 const std::vector<std::uint8_t>& info, std::uint32_t seed) {
  const std::vector<std::uint8_t> image = MakeImage(records * 16, info, seed);
  std::vector<std::string> lines = {ExtendedAddressLine(0x08000000)};
  for (std::size_t k = 0; k < records; ++k) {
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(16 * k);
    lines.push_back(
        HexLine(0, static_cast<std::uint16_t>(0x2800 + 16 * k), std::vector<std::uint8_t>(from, from + 16)));
  }
  lines.push_back(":00000001FF");
  lines.push_back(TestCheckLine());
  WriteFirmwareFile(path, lines);
  return image;
}

std::vector<std::uint8_t> MakeImage(std::size_t size, const std::vector<std::uint8_t>& info, std::uint32_t seed) {
  // A fixed seed gives the same image for the same size, info and seed; each byte keeps only the
  // low 8 bits of one generator output.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> image(size);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  // Info bytes that would fall past the end of the image are dropped.
  for (std::size_t i = 0; i < info.size() && 0x400 + i < size; ++i) image[0x400 + i] = info[i];
  return image;
}

std::string ObjcopyIntelHex(const TempDir& dir, const std::vector<std::uint8_t>& image, std::uint32_t address) {
  const std::string bin = dir.File("image.bin"), hex = dir.File("image-objcopy.hex");
  WriteBinaryFile(bin, image);
  char command[1024];
  std::snprintf(command, sizeof command, "objcopy -I binary -O ihex --change-addresses 0x%08X '%s' '%s'", address,
                bin.c_str(), hex.c_str());
  // A non-zero exit from either the shell or objcopy yields an empty string.
  if (RunCommand(command) != 0) return {};
  return ReadAll(hex);
}

}  // namespace naru::test
