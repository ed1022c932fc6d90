/*
 * Reads an encrypted firmware file whole into memory, one reading at a time, decrypts its lines
 * and parses the plaintexts as Intel HEX records. Validate is the first reading: it decrypts all
 * lines in parallel, checks every line that is not a record against the expected check line and,
 * with decode-once on, keeps each plaintext beside its encrypted text. Later readings start with
 * BeginReading and go line by line through NextRecord, where DecodeLine serves the kept plaintext
 * when the same text comes back at the same line index. ApplyRecord carries the extended linear
 * address from record to record within a reading and fills the shared info store when asked.
 */
#include "firmware/core/FirmwareFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "firmware/core/LineCodec.h"
#include "link/Trace.h"

namespace naru {

const std::string_view FirmwareSensorTypeNames[4] = {"NONE", "Analog", "RS232", "RS485"};

std::string FirmwareSensorTypeName(std::uint8_t code) {
  // Codes index the table directly: 2 gives "RS232", 9 gives "Unknown (9)".
  if (code < std::size(FirmwareSensorTypeNames)) return std::string(FirmwareSensorTypeNames[code]);
  return "Unknown (" + std::to_string(code) + ")";
}

CFirmwareFile::CFirmwareFile(std::string passPhrase, std::string expectedCheckLine, FirmwareImageInfoStore& info)
    : passPhrase_(std::move(passPhrase)), expectedCheckLine_(std::move(expectedCheckLine)), info_(info) {}

bool CFirmwareFile::Open(const std::string& path) {
  // Close first, so the content and error of an earlier file are gone even when this open fails.
  Close();
  platform::RegularFile file = platform::RegularFile::Open(path, platform::FileAccess::Read, error_, kMaxFileSize);
  if (!file.IsOpen()) return false;
  source_ = std::make_unique<platform::RegularFile>(std::move(file));
  return true;
}

bool CFirmwareFile::Open(std::unique_ptr<platform::ByteSource> source) {
  Close();
  source_ = std::move(source);
  return source_ != nullptr;
}

// The kept plaintexts and the stats survive a Close; the line index and extended address are reset
// by BeginReading.
void CFirmwareFile::Close() {
  source_.reset();
  error_ = {};
  content_.clear();
  position_ = 0;
}

void CFirmwareFile::BeginReading() {
  position_ = 0;
  lineIndex_ = 0;
  extendedAddress_ = 0;
  content_.clear();
  if (source_ == nullptr) return;
  content_ = platform::ReadWhole(*source_, kMaxFileSize, error_);
  if (error_) NARU_TRACEF("Thread upgrade FW, could not read file: %s \r\n", error_.Reason().c_str());
}

std::optional<std::string> CFirmwareFile::ReadLine() {
  if (position_ >= content_.size()) return std::nullopt;
  std::string line;
  while (position_ < content_.size()) {
    const char c = static_cast<char>(content_[position_++]);
    if (c == '\n') break;
    // Characters past the limit are skipped up to the newline, so a 2000-character line comes back
    // with 1025 and fails to decode.
    if (line.size() <= kMaxLineLength) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Counts from 1, so after the first ReadLine the index is 1 and DecodeLine looks at slot 0.
  ++lineIndex_;
  return line;
}

std::optional<std::string> CFirmwareFile::DecodeLine(const std::string& line) {
  const std::size_t index = lineIndex_ == 0 ? 0 : lineIndex_ - 1;
  // A kept plaintext is used only when the text at that index is unchanged, so a file edited
  // between readings is decrypted anew.
  if (decodeOnce_ && index < plainLines_.size() && plainLines_[index] && rawLines_[index] == line) {
    ++stats_.reused;
    return plainLines_[index];
  }
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> plain = DecryptFirmwareLine(line, passPhrase_);
  stats_.time += std::chrono::steady_clock::now() - start;
  ++stats_.decryptions;
  // Only plaintexts of lines that decrypted and were read through ReadLine are kept; a failed line
  // is decrypted again next time.
  if (decodeOnce_ && plain && lineIndex_ > 0) {
    if (plainLines_.size() <= index) {
      plainLines_.resize(index + 1);
      rawLines_.resize(index + 1);
    }
    rawLines_[index] = line;
    plainLines_[index] = plain;
  }
  return plain;
}

UpgradeResult CFirmwareFile::Validate(std::uint16_t& lineCount) {
  lineCount = 0;
  BeginReading();
  std::vector<std::string> lines;
  if (ReadFailed()) return UPGRADE_READ_FAILED;
  while (auto line = ReadLine()) {
    // Refused on the 65536th line, before it is stored, so the 16-bit cast of the count below
    // always fits.
    if (lines.size() == kMaxLines) {
      // A 16-bit count would wrap and make the later readings skip most of the image.
      NARU_TRACE("Firmware file has more than 65535 lines \r\n");
      return UPGRADE_INVALID_FIRMWARE;
    }
    lines.push_back(std::move(*line));
  }
  const std::vector<std::optional<std::string>> plain = DecodeAll(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!plain[i]) {
      NARU_TRACEF("Firmware line %zu cannot be decoded \r\n", i + 1);
      return UPGRADE_INVALID_FIRMWARE;
    }
    // Any plaintext not starting with ':', including an empty one, must equal the check line; an
    // empty file passes with a count of 0.
    if (!plain[i]->empty() && plain[i]->front() == ':') continue;
    if (*plain[i] != expectedCheckLine_) return UPGRADE_INVALID_FIRMWARE;
  }
  if (decodeOnce_) {
    // Replaces the whole cache, so slot i matches the line ReadLine returns as number i + 1 in
    // later readings.
    rawLines_ = std::move(lines);
    plainLines_ = plain;
  }
  lineCount = static_cast<std::uint16_t>(plain.size());
  return UPGRADE_SUCCESS;
}

std::vector<std::optional<std::string>> CFirmwareFile::DecodeAll(const std::vector<std::string>& lines) {
  std::vector<std::optional<std::string>> plain(lines.size());
  if (lines.empty()) return plain;
  const auto start = std::chrono::steady_clock::now();
  // The first line on this thread, so that the library's one-time set-up is done before the
  // workers start; then the key derivations, independent from line to line, on every core.
  plain[0] = DecryptFirmwareLine(lines[0], passPhrase_);
  const std::size_t rest = lines.size() - 1;
  // One worker per core, at most kMaxDecodeThreads, and about one per 32 remaining lines: 100
  // lines on 16 cores give rest 99, 99 / 32 + 1 = 4 workers, this thread plus three.
  const std::size_t workers =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), kMaxDecodeThreads, rest / 32 + 1});
  std::atomic<std::size_t> next{1};
  auto work = [&] {
    // The atomic counter hands each index to exactly one worker, and each writes only its own
    // element of plain, so no lock is needed.
    for (std::size_t i = next++; i < lines.size(); i = next++) plain[i] = DecryptFirmwareLine(lines[i], passPhrase_);
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  stats_.time += std::chrono::steady_clock::now() - start;
  // Counts every line, whether or not it decrypted.
  stats_.decryptions += lines.size();
  return plain;
}

namespace {

// A record line's digit: the character code minus 48 up to '9', minus 55 above. Lower-case
// letters therefore give wrong values and, as a rule, a checksum error.
std::uint8_t DigitValue(char c) {
  const auto code = static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(code <= '9' ? code - 48u : code - 55u);
}

}  // namespace

UpgradeResult CFirmwareFile::ParseRecord(std::string_view decoded, HexRecord& record) {
  record = HexRecord{};
  if (decoded.empty() || decoded.front() != ':') return UPGRADE_NOT_A_RECORD;
  const std::string_view digits = decoded.substr(1);
  // Header, data and checksum, two digits a byte.
  constexpr std::size_t kFrameBytes = kHexRecordHeaderBytes + kHexRecordChecksumBytes;
  constexpr std::size_t kMostBytes = kFrameBytes + kHexRecordDataMax;
  // Five bytes at least and twenty-one at most: ":00000001FF" has 10 digits, 5 bytes and byte
  // count 0, and passes.
  if (digits.size() % 2 != 0 || digits.size() < 2 * kFrameBytes || digits.size() > 2 * kMostBytes)
    return UPGRADE_NOT_A_RECORD;
  std::uint8_t bytes[kMostBytes]{};
  const std::size_t n = digits.size() / 2;
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>((DigitValue(digits[2 * i]) << 4) + DigitValue(digits[2 * i + 1]));
  // A line with fewer pairs than its byte count would otherwise pass with zero bytes filled in;
  // one with more carries characters after its checksum.
  if (bytes[0] > kHexRecordDataMax || n != std::size_t{bytes[0]} + kFrameBytes) return UPGRADE_NOT_A_RECORD;
  record.byteCount = bytes[0];
  record.addressHigh = bytes[1];
  record.addressLow = bytes[2];
  record.recordType = bytes[3];
  const std::uint8_t* data = bytes + kHexRecordHeaderBytes;
  for (std::size_t i = 0; i < record.byteCount; ++i) record.data[i] = data[i];
  record.checksum = data[record.byteCount];
  // With room left, the checksum is also copied just after the data bytes.
  if (record.byteCount < kHexRecordDataMax) record.data[record.byteCount] = record.checksum;
  // An extended linear address record carries the upper 16 bits of the address.
  if (record.recordType == HEX_RECORD_EXTENDED_LINEAR_ADDRESS && record.byteCount != 2) return UPGRADE_NOT_A_RECORD;

  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < kHexRecordHeaderBytes + record.byteCount; ++i)
    sum = static_cast<std::uint8_t>(sum + bytes[i]);
  // The two's complement of the byte sum must equal the checksum: for ":00000001FF" the sum is 1
  // and ~1 + 1 is 0xFF.
  if (static_cast<std::uint8_t>(~sum + 1) != record.checksum) return UPGRADE_CHECKSUM_ERROR;
  return UPGRADE_SUCCESS;
}

std::uint32_t CFirmwareFile::ApplyRecord(const HexRecord& record, bool pickUpInfo) {
  if (record.recordType == HEX_RECORD_EXTENDED_LINEAR_ADDRESS) {
    // The two data bytes become bits 31 to 16: 08 00 gives 0x08000000, and a later data record at
    // 2C00 then lands at 0x08002C00.
    extendedAddress_ = (std::uint32_t{record.data[0]} << 24) | (std::uint32_t{record.data[1]} << 16);
    return 0;
  }
  if (record.recordType != HEX_RECORD_DATA) return 0;
  const std::uint32_t address =
      extendedAddress_ + std::uint32_t{record.addressHigh} * 256u + std::uint32_t{record.addressLow};
  // Only a record that starts exactly at the address fills the block, from its first four data
  // bytes in field order.
  if (pickUpInfo && address == FIRMWARE_INFO_ADDRESS)
    info_.Set(FirmwareImageInfo{record.data[0], record.data[1], record.data[2], record.data[3]});
  return address;
}

UpgradeResult CFirmwareFile::NextRecord(bool pickUpInfo, HexRecord& record, std::uint32_t& address) {
  address = 0;
  const auto line = ReadLine();
  // The end of the file and a read error both yield no line; ReadFailed tells them apart.
  if (!line) return ReadFailed() ? UPGRADE_READ_FAILED : UPGRADE_FILE_TOO_SHORT;
  const auto plain = DecodeLine(*line);
  if (!plain) {
    NARU_TRACEF("Firmware line %zu cannot be decoded \r\n", lineIndex_);
    return UPGRADE_INVALID_FIRMWARE;
  }
  const UpgradeResult parsed = ParseRecord(*plain, record);
  if (parsed != UPGRADE_SUCCESS) return parsed;
  address = ApplyRecord(record, pickUpInfo);
  return UPGRADE_SUCCESS;
}

}  // namespace naru
