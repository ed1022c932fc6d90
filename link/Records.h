#pragma once
// The sensor's records, kept in the sensor's own byte layout: packed, little-endian.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

static_assert(std::endian::native == std::endian::little, "records are kept in the sensor's little-endian layout");

namespace naru {

#pragma pack(push, 1)

struct DeviceConfig {  // block offsets 16..39
  std::uint32_t serialId;
  std::uint32_t maxCalibFreq;
  std::uint32_t minCalibFreq;
  std::uint8_t extra[3];  // not interpreted, written back unchanged
  std::uint8_t address;
  std::uint8_t autocalib;
  std::uint8_t reserved33[3];
  std::uint32_t sensorBaudRate;
};

struct CalibPoint {
  std::uint16_t liters;
  std::uint16_t data;
};

constexpr int kCalibPointsMax = 30;

struct CalibTable {  // block offsets 40..163
  std::uint8_t reserved0;
  std::uint8_t pointCount;
  std::uint8_t reserved2[2];
  CalibPoint points[kCalibPointsMax];
};

struct TransmissionConfig {  // block offsets 164..169
  std::uint8_t reserved0[2];
  std::uint8_t filterTime;
  std::uint8_t messageInterval;
  std::uint8_t transmissionMode;
  std::uint8_t reserved5;
};

struct OutputConfig {  // block offsets 230..245
  std::uint16_t freqMax;
  std::uint16_t freqMin;
  std::uint16_t actualLength;
  std::uint8_t reserved6[2];
  std::uint16_t voltMaxMv;
  std::uint16_t voltMinMv;
  std::uint8_t reserved12[2];
  std::uint8_t outputType;
  std::uint8_t parameterSelection;
};

struct FirmwareVersion {
  std::uint8_t major;
  std::uint8_t minor;
  std::uint8_t patch;
};

/// The settings and identity of the sensor; also the byte image of a configuration file.
struct ParameterBlock {
  char password[8];
  char newPassword[8];
  DeviceConfig device;
  CalibTable calib;
  TransmissionConfig transmission;
  char prefix[30];
  char postfix[30];
  OutputConfig output;
  char fwDate[12];
  char fwTime[10];
  FirmwareVersion fwVersion;
  std::uint8_t reserved271;
};

/// Live readings, refreshed every 2 seconds.
struct WorkingParameters {
  std::uint16_t temperatureTenths;
  std::uint16_t temperature;
  std::uint8_t reserved4[4];
  std::uint32_t oscFrequency;
  std::uint32_t compensatedFrequency;
  std::uint16_t level;
  std::uint8_t reserved18[6];
  std::uint16_t volumeTenths;
  std::uint8_t reserved26[6];
  std::uint16_t heightTenths;
  std::uint16_t correctedLevelTenths;
  std::uint16_t levelTenths;
  std::uint8_t reserved38[2];
  std::uint8_t volumePercent;
  std::uint8_t errorCode;
  std::uint16_t voltageOutMv;
};

struct HistoryEntry {
  std::uint32_t time;
  std::uint32_t value;
  std::uint16_t number;
  std::uint8_t code;
  std::uint8_t crc;
};

constexpr int kHistoryEntries = 100;

/// Every record the program holds about the sensor, in one packed image so that FmtTable can
/// address each record or field by its offset.
struct RecordData {
  ParameterBlock params;
  std::uint8_t sensorType;
  WorkingParameters working;
  HistoryEntry history[kHistoryEntries];
  char bootVersion[12];
  char hwVersion[12];
  std::uint8_t block6[5];
  std::uint8_t block31[5];
  std::uint8_t block65[4];
  std::uint8_t block66[4];
};

#pragma pack(pop)

static_assert(sizeof(DeviceConfig) == 24);
static_assert(sizeof(CalibTable) == 124);
static_assert(sizeof(TransmissionConfig) == 6);
static_assert(sizeof(OutputConfig) == 16);
static_assert(sizeof(ParameterBlock) == 272);
static_assert(offsetof(ParameterBlock, device) == 16);
static_assert(offsetof(ParameterBlock, calib) == 40);
static_assert(offsetof(ParameterBlock, transmission) == 164);
static_assert(offsetof(ParameterBlock, prefix) == 170);
static_assert(offsetof(ParameterBlock, postfix) == 200);
static_assert(offsetof(ParameterBlock, output) == 230);
static_assert(offsetof(ParameterBlock, fwDate) == 246);
static_assert(offsetof(ParameterBlock, fwTime) == 258);
static_assert(offsetof(ParameterBlock, fwVersion) == 268);
static_assert(sizeof(WorkingParameters) == 44);
static_assert(offsetof(WorkingParameters, level) == 16);
static_assert(offsetof(WorkingParameters, volumeTenths) == 24);
static_assert(offsetof(WorkingParameters, heightTenths) == 32);
static_assert(offsetof(WorkingParameters, errorCode) == 41);
static_assert(sizeof(HistoryEntry) == 12);

/// The records with their guard. The guard is held only for copies and short edits, never
/// across a serial exchange, so the window thread never waits for the line.
class SensorRecords {
 public:
  SensorRecords() noexcept : data_{} {}

  /// A consistent copy of every record.
  [[nodiscard]] RecordData Snapshot() const {
    std::lock_guard lock(guard_);
    return data_;
  }

  /// Runs `edit` on the records under the guard.
  template <typename Fn>
  decltype(auto) Edit(Fn&& edit) {
    std::lock_guard lock(guard_);
    return edit(data_);
  }

  /// Copies `count` bytes at `offset` of the record image under the guard; false when the range
  /// lies outside the image.
  bool CopyIn(std::size_t offset, const std::uint8_t* bytes, std::size_t count);
  bool CopyOut(std::size_t offset, std::uint8_t* bytes, std::size_t count) const;

  std::mutex& Guard() const noexcept { return guard_; }

  /// The address of the field at `offset` in the image, for exchanges that copy under the guard.
  [[nodiscard]] std::uint8_t* FieldPointer(std::size_t offset) noexcept {
    return reinterpret_cast<std::uint8_t*>(&data_) + offset;
  }

 private:
  mutable std::mutex guard_;
  RecordData data_;
};

/// Reads a text field: the characters up to the first zero byte or the end of the field.
[[nodiscard]] std::string FieldText(const char* field, std::size_t size);
template <std::size_t N>
[[nodiscard]] std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

/// Writes a text field: zero-padded, no terminator when the text fills the field; longer text is cut.
void SetFieldText(char* field, std::size_t size, std::string_view text) noexcept;
template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) noexcept {
  SetFieldText(field, N, text);
}

/// True when a history entry's checksum matches its first 11 bytes.
[[nodiscard]] bool HistoryEntryValid(const HistoryEntry& entry) noexcept;

}  // namespace naru
