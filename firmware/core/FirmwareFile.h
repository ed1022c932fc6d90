#pragma once
// The firmware file: encrypted lines of Intel HEX text, read three times per update run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/core/UpgradeResult.h"
#include "link/platform/RegularFile.h"

namespace naru {

/// Where the image's firmware info block (version and sensor type) starts.
inline constexpr std::uint32_t FIRMWARE_INFO_ADDRESS = 0x08002C00;

/// The most data bytes a record of a firmware file carries.
inline constexpr std::size_t kHexRecordDataMax = 16;
/// A record's bytes before its data: byte count, address (2), record type.
inline constexpr std::size_t kHexRecordHeaderBytes = 4;
/// A record's bytes after its data: the checksum.
inline constexpr std::size_t kHexRecordChecksumBytes = 1;

/// One parsed Intel HEX record.
struct HexRecord {
  std::uint8_t byteCount = 0;  ///< 0 to kHexRecordDataMax
  std::uint8_t addressHigh = 0;
  std::uint8_t addressLow = 0;
  std::uint8_t recordType = 0;
  std::uint8_t data[kHexRecordDataMax]{};  ///< the first byteCount bytes are the record's data
  std::uint8_t checksum = 0;
};

enum : std::uint8_t { HEX_RECORD_DATA = 0x00, HEX_RECORD_EXTENDED_LINEAR_ADDRESS = 0x04 };

/// The firmware info block of an image.
struct FirmwareImageInfo {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  std::uint8_t patch = 0;
  std::uint8_t sensorType = 0;
  friend bool operator==(const FirmwareImageInfo&, const FirmwareImageInfo&) = default;
};

/// The program-wide copy of the last info block met: zero at first, overwritten only when a
/// reading meets a block, so a file without one leaves the previous values. A test makes its own.
class FirmwareImageInfoStore {
 public:
  [[nodiscard]] FirmwareImageInfo Get() const {
    std::lock_guard lock(mutex_);
    return info_;
  }
  void Set(const FirmwareImageInfo& info) {
    std::lock_guard lock(mutex_);
    info_ = info;
  }

 private:
  mutable std::mutex mutex_;
  FirmwareImageInfo info_;
};

/// Names of the sensor types an image is built for: "NONE", "Analog", "RS232", "RS485".
extern const std::string_view FirmwareSensorTypeNames[4];
/// The name of `code`; "Unknown (N)" for codes without a name.
[[nodiscard]] std::string FirmwareSensorTypeName(std::uint8_t code);

/// One firmware file for one update run. Never talks to the sensor.
///
/// Every line is decrypted once per run: the first reading (Validate) decrypts all lines at once,
/// spread over the processor's cores, and keeps each plaintext; the later readings take it from
/// there as long as the line they read is the same text. Key derivation makes a decryption cost
/// about 0.2 ms, which three readings one line at a time would triple.
class CFirmwareFile {
 public:
  /// `info` receives the firmware info block in the readings that ask for it; it must outlive
  /// this object. The pass phrase is never traced.
  CFirmwareFile(std::string passPhrase, std::string expectedCheckLine, FirmwareImageInfoStore& info);

  /// True when the file is open for reading. Only a regular file of at most kMaxFileSize bytes
  /// is opened, and the open never blocks; otherwise Error() says why.
  [[nodiscard]] bool Open(const std::string& path);
  /// Reads from `source` instead of a file by name (a test's stand-in that fails on cue).
  [[nodiscard]] bool Open(std::unique_ptr<platform::ByteSource> source);
  void Close();

  /// Why Open failed, or why the current reading could not read the file whole; no error
  /// otherwise. A reading that failed returns no lines.
  [[nodiscard]] const platform::FileError& Error() const noexcept { return error_; }
  /// True when the current reading stopped at a read error rather than at the end of the file.
  [[nodiscard]] bool ReadFailed() const noexcept { return source_ != nullptr && static_cast<bool>(error_); }

  /// First reading: counts and decodes every line and compares every check line with the
  /// expected one. UPGRADE_SUCCESS with the count, UPGRADE_INVALID_FIRMWARE (a check line
  /// differs, a line cannot be decoded, or the file has more than 65535 lines) or
  /// UPGRADE_READ_FAILED (the file could not be read whole).
  [[nodiscard]] UpgradeResult Validate(std::uint16_t& lineCount);

  /// Goes back to the first line and sets the extended address to 0. Reads the file anew, whole:
  /// a read error shows at once in ReadFailed(), before any line of this reading is used.
  void BeginReading();
  /// The next line without its terminator, or nothing at the end of the file. A line longer
  /// than kMaxLineLength is cut there (it then fails to decode).
  [[nodiscard]] std::optional<std::string> ReadLine();
  /// The plaintext of a line just returned by ReadLine (or any line); nothing when the line is
  /// rejected by the decryptor.
  [[nodiscard]] std::optional<std::string> DecodeLine(const std::string& line);

  /// Parses a decoded record line. UPGRADE_SUCCESS with `record` filled, UPGRADE_NOT_A_RECORD
  /// (no ':', not whole digit pairs, more than 16 data bytes, fewer or more pairs than the byte
  /// count says, an extended address record without exactly 2 data bytes) or
  /// UPGRADE_CHECKSUM_ERROR.
  [[nodiscard]] static UpgradeResult ParseRecord(std::string_view decoded, HexRecord& record);

  /// Applies a record to this reading: a type 04 record sets the extended address; a type 00
  /// record gives its absolute address and, when `pickUpInfo`, fills the info block when it starts
  /// exactly at FIRMWARE_INFO_ADDRESS. Returns the absolute address (0 for other types).
  std::uint32_t ApplyRecord(const HexRecord& record, bool pickUpInfo);

  /// ReadLine, DecodeLine, ParseRecord, ApplyRecord in turn. UPGRADE_SUCCESS with the record and
  /// its address, UPGRADE_FILE_TOO_SHORT (no line), UPGRADE_READ_FAILED (no line because of a
  /// read error), UPGRADE_INVALID_FIRMWARE (undecodable line), UPGRADE_NOT_A_RECORD or
  /// UPGRADE_CHECKSUM_ERROR.
  [[nodiscard]] UpgradeResult NextRecord(bool pickUpInfo, HexRecord& record, std::uint32_t& address);

  [[nodiscard]] std::uint32_t ExtendedAddress() const noexcept { return extendedAddress_; }

  /// Keeps (true, the default) or drops the plaintexts of the first reading; off only to measure
  /// what decoding every reading anew would cost.
  void SetDecodeOnce(bool once) noexcept { decodeOnce_ = once; }

  struct DecodeStats {
    std::size_t decryptions = 0;      ///< calls into the decryptor
    std::size_t reused = 0;           ///< lines served from the first reading
    std::chrono::nanoseconds time{};  ///< wall time spent decrypting
  };
  [[nodiscard]] DecodeStats Stats() const noexcept { return stats_; }

  /// Longer lines are damaged anyway: a record or check line encrypts to about 240 characters.
  static constexpr std::size_t kMaxLineLength = 1024;
  static constexpr std::size_t kMaxDecodeThreads = 8;
  static constexpr std::uint32_t kMaxLines = 65535;
  /// No valid file is larger: more lines than kMaxLines, or lines longer than kMaxLineLength.
  static constexpr std::uint64_t kMaxFileSize = std::uint64_t{kMaxLines} * (kMaxLineLength + 2);

 private:
  /// Decrypts every line, spread over the processor's cores.
  std::vector<std::optional<std::string>> DecodeAll(const std::vector<std::string>& lines);

  std::string passPhrase_;
  std::string expectedCheckLine_;
  FirmwareImageInfoStore& info_;
  std::unique_ptr<platform::ByteSource> source_;
  platform::FileError error_;
  std::vector<std::uint8_t> content_;  // the file as this reading read it
  std::size_t position_ = 0;           // of the next line in content_
  std::uint32_t extendedAddress_ = 0;
  std::size_t lineIndex_ = 0;  // lines returned by ReadLine in this reading
  bool decodeOnce_ = true;
  // Plaintexts by line index, with the line text they came from.
  std::vector<std::string> rawLines_;
  std::vector<std::optional<std::string>> plainLines_;
  DecodeStats stats_;
};

}  // namespace naru
