// Fuzzes the firmware file end to end, as the update reads it: Open, Validate (every line
// hex-decoded, decrypted and authenticated), then NextRecord over lines 1 to count - 2. Slow on
// purpose: each line costs a key derivation. The first byte picks what the file holds:
//  odd:  up to 8 input lines, each encrypted with the harness's pass phrase (the lines pass the
//        decryption, so the check lines and records behind it are reached);
//  even: the input as raw file text (hex and decryption of damaged lines).
// The file lives in memory, so no run leaves one behind. The record parser alone has its own,
// fast target (hex_record_fuzz.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/core/FirmwareFile.h"
#include "firmware/core/LineCodec.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryFile.h"

namespace {

using naru::fuzz::Check;

const std::string kPassPhrase = "fuzzing pass phrase, not a secret of any product";
const std::string kCheckLine(64, 'A');

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void ReadAsTheUpdateDoes(const std::string& path) {
  naru::FirmwareImageInfoStore info;
  naru::CFirmwareFile file(kPassPhrase, kCheckLine, info);
  if (!file.Open(path)) return;
  std::uint16_t count = 0;
  if (file.Validate(count) != naru::UPGRADE_SUCCESS) return;
  file.BeginReading();
  for (int line = 1; line <= int{count} - 2; ++line) {
    naru::HexRecord record;
    std::uint32_t address = 0;
    if (file.NextRecord(true, record, address) != naru::UPGRADE_SUCCESS) return;
    Check(record.byteCount <= 16);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static naru::fuzz::MemoryFile file("naru-firmware-fuzz");
  naru::fuzz::FuzzInput in(data, size);
  const bool encrypt = (in.Byte() & 1U) != 0;
  const std::string_view text = in.RestText();
  if (encrypt) {
    const auto lines = Lines(text);
    if (lines.size() > 8) return 0;
    std::string content;
    for (const std::string_view line : lines) content += naru::EncryptFirmwareLine(line, kPassPhrase) + "\r\n";
    file.Set(content);
  } else {
    if (text.size() > 4096) return 0;
    file.Set(text);
  }
  ReadAsTheUpdateDoes(file.Path());
  return 0;
}
