// Fuzzes the firmware file reader. The first byte picks the layer:
//  0: each input line as a decoded line: ParseRecord, then ApplyRecord on what parses;
//  1: up to 8 input lines encrypted with a fixed pass phrase into a file, then read as the update
//     reads it (Validate, and NextRecord over lines 1 to count - 2);
//  2: the input as raw file text (outer layer: hex and decryption of damaged lines).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/FirmwareFile.h"
#include "firmware/LineCodec.h"

namespace {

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

const std::string& FilePath() {
  static const std::string path = "/tmp/naru-fw-fuzz-" + std::to_string(::getpid()) + ".hex";
  return path;
}

void ReadAsTheUpdateDoes(naru::FirmwareImageInfoStore& info) {
  naru::CFirmwareFile file(kPassPhrase, kCheckLine, info);
  if (!file.Open(FilePath())) return;
  std::uint16_t count = 0;
  if (file.Validate(count) != naru::UPGRADE_SUCCESS) return;
  file.BeginReading();
  for (int line = 1; line <= int{count} - 2; ++line) {
    naru::HexRecord record;
    std::uint32_t address = 0;
    if (file.NextRecord(true, record, address) != naru::UPGRADE_SUCCESS) return;
    if (record.byteCount > 16) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  naru::FirmwareImageInfoStore info;
  switch (data[0] % 3) {
    case 0: {
      naru::CFirmwareFile file("", "", info);
      for (const std::string_view line : Lines(text)) {
        naru::HexRecord record;
        if (naru::CFirmwareFile::ParseRecord(line, record) != naru::UPGRADE_SUCCESS) continue;
        if (record.byteCount > 16) __builtin_trap();
        file.ApplyRecord(record, true);
      }
      break;
    }
    case 1: {
      const auto lines = Lines(text);
      if (lines.size() > 8) return 0;
      std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
      for (const std::string_view line : lines) out << naru::EncryptFirmwareLine(line, kPassPhrase) << "\r\n";
      out.close();
      ReadAsTheUpdateDoes(info);
      break;
    }
    default: {
      if (size > 4096) return 0;
      std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      ReadAsTheUpdateDoes(info);
      break;
    }
  }
  return 0;
}
