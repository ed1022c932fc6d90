/*
 * Simulates the sensor's memory and its answers to requests. Handle accepts only payloads of the
 * exact known length. It answers reads with a slice of RecordData and sends writes through a
 * one-shot password authorisation into ApplyWrite, which passes line-speed and bootloader changes
 * back through Reply for the caller to act on. Calibration and output writes, FactoryReset and
 * Animate all end in RecomputeReadings, which derives level, volume, height and voltage from the
 * oscillator frequency. AddHistory logs each write that ApplyWrite accepts in a fixed-size history
 * that drops its oldest entry when full.
 */
#include "sim/SensorModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "link/Codes.h"
#include "link/Crc8.h"
#include "link/FmtTable.h"
#include "link/Frame.h"

namespace naru::sim {
namespace {

// The oscillator of the simulated probe: its frequency with the tank empty and full. Factory
// calibration matches them; fmt 8 and 9 recalibrate to whatever the oscillator shows.
constexpr std::uint32_t kOscEmpty = 32000;
// Frequency falls as the tank fills, so the empty frequency is kept as maxCalibFreq and the full
// one as minCalibFreq.
constexpr std::uint32_t kOscFull = 12000;

// FmtTable rows give byte offsets into RecordData, so reads and generic writes copy straight to
// and from this raw view.
std::uint8_t* Bytes(RecordData& data) noexcept { return reinterpret_cast<std::uint8_t*>(&data); }

// Assembles up to four bytes, least significant first; short payloads leave the high bytes zero
// and bytes past the fourth are ignored. Example: {0x00, 0xC2, 0x01} gives 0x01C200, which is
// 115200.
std::uint32_t LittleEndian32(const std::uint8_t* p, std::size_t n) noexcept {
  std::uint32_t value = 0;
  for (std::size_t i = std::min<std::size_t>(n, 4); i > 0; --i) value = (value << 8) | p[i - 1];
  return value;
}

// Rounds to the nearest integer and saturates, so negative values give 0 and values above 65535
// give 65535.
std::uint16_t ToU16(double value) noexcept {
  return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

/// Volume in litres at `level`, interpolated along the calibration table's points.
double VolumeAt(const CalibTable& table, double level) noexcept {
  const int count = std::min<int>(table.pointCount, kCalibPointsMax);
  if (count == 0) return 0.0;
  CalibPoint points[kCalibPointsMax];
  std::copy(table.points, table.points + count, points);
  std::sort(points, points + count, [](const CalibPoint& a, const CalibPoint& b) { return a.data < b.data; });
  if (count == 1 || level <= points[0].data) return points[0].liters;
  for (int i = 1; i < count; ++i) {
    if (level <= points[i].data) {
      const double span = points[i].data - points[i - 1].data;
      if (span <= 0) return points[i].liters;
      const double t = (level - points[i - 1].data) / span;
      return points[i - 1].liters + t * (points[i].liters - points[i - 1].liters);
    }
  }
  return points[count - 1].liters;
}

// Starts from 0, so an empty table or one with no positive litres gives 0, which RecomputeReadings
// takes as no percentage.
double MaxVolume(const CalibTable& table) noexcept {
  double most = 0;
  for (int i = 0; i < std::min<int>(table.pointCount, kCalibPointsMax); ++i)
    most = std::max<double>(most, table.points[i].liters);
  return most;
}

}  // namespace

std::vector<std::uint8_t> ResponseFrame(std::uint8_t fmt, const std::uint8_t* payload, std::size_t n) {
  // Same layout as a request: start byte, 0xFF, fmt, payload, checksum.
  std::vector<std::uint8_t> frame(n + kFrameOverhead);
  BuildRequest(frame.data(), BROADCAST_ADDRESS, fmt, payload, static_cast<std::uint16_t>(n));
  return frame;
}

std::optional<std::uint16_t> KnownRequestLength(std::uint8_t fmt) noexcept {
  if (fmt == kNoFmt) return std::nullopt;
  return RequestPayloadLength(fmt);
}

bool SensorModel::IsRead(std::uint8_t fmt) noexcept { return fmt != kNoFmt && FindFmt(fmt, DIR_READ) != nullptr; }

Reply SensorModel::Handle(std::uint8_t fmt, const std::uint8_t* payload, std::size_t n, bool refuse,
                          std::int64_t unixNow) {
  Reply reply;
  // The return below comes before any state changes, so a request of the wrong length leaves a
  // pending authorisation in place.
  const std::optional<std::uint16_t> expected = KnownRequestLength(fmt);
  if (!expected || *expected != n) return reply;  // not a request this sensor knows: silence
  // Reads never touch authorized_, so a pending authorisation survives them; a refused read stays
  // silent rather than answering status 1.
  if (const FmtEntry* row = IsRead(fmt) ? FindFmt(fmt, DIR_READ) : nullptr) {
    if (!refuse) reply.frame = ResponseFrame(fmt, Bytes(records_) + row->offset, row->length);
    return reply;
  }
  reply.isWrite = true;
  reply.wasAuthorized = authorized_;
  bool accepted = false;
  if (fmt == FMT_AUTHORIZE) {
    // A wrong, refused or wrongly sized password clears any earlier authorisation rather than
    // leaving it pending.
    authorized_ =
        !refuse && n == sizeof records_.params.password && std::memcmp(payload, records_.params.password, n) == 0;
    accepted = authorized_;
  } else {
    // One authorisation covers exactly the next write, whatever becomes of it.
    const bool authorized = authorized_;
    authorized_ = false;
    // The bootloader command passes unauthorised unless SetBootloaderNeedsAuthorization(true), yet
    // it still uses up a pending authorisation.
    const bool needsAuth = fmt != FMT_ENTER_BOOTLOADER || bootloaderNeedsAuth_;
    // ApplyWrite runs only when the write is neither refused nor unauthorised, so a refused write
    // changes nothing and leaves no history entry.
    accepted = !refuse && (authorized || !needsAuth) && ApplyWrite(fmt, payload, n, unixNow, reply);
  }
  reply.accepted = accepted;
  const std::uint8_t status = accepted ? 0 : 1;
  reply.frame = ResponseFrame(fmt, &status, 1);
  return reply;
}

// Returns false for status 1 with memory unchanged; line speed and bootloader entry only go into
// reply, for the caller to apply after the answer is sent.
bool SensorModel::ApplyWrite(std::uint8_t fmt, const std::uint8_t* payload, std::size_t n, std::int64_t unixNow,
                             Reply& reply) {
  ParameterBlock& params = records_.params;
  switch (fmt) {
    case FMT_SET_NEW_PASSWORD:
      std::memcpy(params.newPassword, payload, n);
      std::memcpy(params.password, payload, n);
      AddHistory(fmt, 0, unixNow);  // never the password itself
      // Returning here keeps the shared AddHistory at the end from logging the payload's bytes.
      return true;
    case FMT_SET_BAUD_RATE: {
      const std::uint32_t baud = LittleEndian32(payload, n);
      if (std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) == std::end(kBaudRates)) return false;
      params.device.sensorBaudRate = baud;
      reply.newLineSpeed = baud;
      break;
    }
    // SensorTime adds the offset back to the host time. Example: set to 1000 when unixNow is 900
    // gives offset 100, and at unixNow 950 the sensor reads 1050.
    case FMT_SET_CLOCK: clockOffset_ = static_cast<std::int64_t>(LittleEndian32(payload, n)) - unixNow; break;
    case FMT_SET_EMPTY:
      params.device.maxCalibFreq = records_.working.oscFrequency;
      RecomputeReadings();
      break;
    case FMT_SET_FULL:
      params.device.minCalibFreq = records_.working.oscFrequency;
      RecomputeReadings();
      break;
    case FMT_FACTORY_RESET: FactoryReset(); break;
    case FMT_ENTER_BOOTLOADER: reply.enterBootloader = true; break;
    default: {
      const FmtEntry* row = FindFmt(fmt, DIR_WRITE);
      if (row == nullptr || row->length != n) return false;
      // The count byte is checked before the copy, so a table claiming too many points is refused
      // with memory unchanged.
      if (fmt == FMT_SET_CALIB_TABLE && payload[offsetof(CalibTable, pointCount)] > kCalibPointsMax) return false;
      std::memcpy(Bytes(records_) + row->offset, payload, n);
      if (fmt == FMT_SET_CALIB_TABLE || fmt == FMT_SET_OUTPUT_CONFIG) RecomputeReadings();
      break;
    }
  }
  // The logged value is the payload's first four bytes, least significant first.
  AddHistory(fmt, LittleEndian32(payload, n), unixNow);
  return true;
}

void SensorModel::FactoryReset() noexcept {
  // Settings go back to factory values; what the factory cannot change stays: identity, versions,
  // the kind of sensor, the line speed (so the host keeps its connection), the password, the
  // history and the probe itself.
  RecordData fresh = FactoryRecords(records_.params.device.sensorBaudRate);
  fresh.params.device.serialId = records_.params.device.serialId;
  std::memcpy(fresh.params.password, records_.params.password, sizeof fresh.params.password);
  std::memcpy(fresh.params.fwDate, records_.params.fwDate, sizeof fresh.params.fwDate);
  std::memcpy(fresh.params.fwTime, records_.params.fwTime, sizeof fresh.params.fwTime);
  fresh.params.fwVersion = records_.params.fwVersion;
  fresh.sensorType = records_.sensorType;
  fresh.working = records_.working;
  std::copy(std::begin(records_.history), std::end(records_.history), std::begin(fresh.history));
  std::memcpy(fresh.bootVersion, records_.bootVersion, sizeof fresh.bootVersion);
  std::memcpy(fresh.hwVersion, records_.hwVersion, sizeof fresh.hwVersion);
  // The working readings are kept, so the probe's frequency survives. RecomputeReadings then
  // applies the factory calibration, and ApplyWrite logs the reset onto the kept history.
  records_ = fresh;
  RecomputeReadings();
}

// A slot whose code is 0 is free, and entries fill from the front. The number continues from the
// newest entry and is computed before the shift, so numbering keeps rising after the oldest entry
// is dropped. Example: entries numbered 1 to 3 give the next one number 4 in slot 3.
void SensorModel::AddHistory(std::uint8_t code, std::uint32_t value, std::int64_t unixNow) noexcept {
  HistoryEntry* history = records_.history;
  int used = 0;
  while (used < kHistoryEntries && history[used].code != 0) ++used;
  const std::uint16_t number = used == 0 ? std::uint16_t{1} : static_cast<std::uint16_t>(history[used - 1].number + 1);
  if (used == kHistoryEntries) {  // full: the oldest entry makes room
    std::copy(history + 1, history + kHistoryEntries, history);
    used = kHistoryEntries - 1;
  }
  HistoryEntry entry{};
  entry.time = static_cast<std::uint32_t>(SensorTime(unixNow));
  entry.value = value;
  entry.number = number;
  entry.code = code;
  entry.crc = Crc8(reinterpret_cast<const std::uint8_t*>(&entry), sizeof entry - 1);
  history[used] = entry;
}

// The fraction full is (empty - osc) / (empty - full), clamped to 0..1; both error cases leave it
// 0, so the readings show an empty tank. Example: empty 32000, full 12000 and osc 22232 give
// 0.4884, which is level 2000, height 3419 tenths with actualLength 7000, and 2698 mV between 500
// and 5000 mV.
void SensorModel::RecomputeReadings() noexcept {
  const ParameterBlock& params = records_.params;
  WorkingParameters& w = records_.working;
  const double osc = w.oscFrequency;
  const double empty = params.device.maxCalibFreq;
  const double full = params.device.minCalibFreq;
  w.compensatedFrequency = w.oscFrequency;
  w.temperature = static_cast<std::uint16_t>(w.temperatureTenths / 10);
  double fraction = 0.0;
  if (w.oscFrequency == 0) {
    w.errorCode = 130;  // no oscillation at all
  } else if (empty == full) {
    w.errorCode = 128;  // never calibrated
  } else {
    fraction = std::clamp((empty - osc) / (empty - full), 0.0, 1.0);
    w.errorCode = 0;
  }
  const double level = fraction * kLevelMax;
  w.level = ToU16(level);
  const double volume = VolumeAt(params.calib, level);
  w.volumeTenths = ToU16(volume * 10.0);
  const double most = MaxVolume(params.calib);
  w.volumePercent = static_cast<std::uint8_t>(most > 0 ? std::clamp(std::lround(volume * 100.0 / most), 0L, 100L) : 0L);
  w.heightTenths = ToU16(fraction * params.output.actualLength);
  w.levelTenths = w.heightTenths;
  w.correctedLevelTenths = w.heightTenths;
  const OutputConfig& out = params.output;
  w.voltageOutMv =
      out.outputType == 0 ? ToU16(out.voltMinMv + fraction * (out.voltMaxMv - out.voltMinMv)) : std::uint16_t{0};
}

// The phase advances 2π/180 radians a second, one fill cycle per 180 s. It wraps at five turns,
// the period of sin(phase_ / 5), so the temperature term stays continuous. The cycle keeps the
// fuel between 0.1 and 0.9.
void SensorModel::Animate(double seconds) noexcept {
  // A tank that fills and empties over about three minutes, with a little temperature swing; a
  // pour replaces the cycle, and the temperature swings on.
  phase_ = std::fmod(phase_ + seconds * 2.0 * std::numbers::pi / 180.0, 2.0 * std::numbers::pi * 5.0);
  double fuel = 0.5 + 0.4 * std::sin(phase_);
  if (pour_) {
    pour_->elapsed = std::min(pour_->elapsed + seconds, pour_->seconds);
    // Elapsed is capped at the pour's length, so the fuel then holds at its target; a zero-length
    // pour jumps straight there.
    fuel = pour_->seconds > 0 ? pour_->from + (pour_->to - pour_->from) * pour_->elapsed / pour_->seconds : pour_->to;
  }
  records_.working.oscFrequency = static_cast<std::uint32_t>(std::lround(kOscEmpty - fuel * (kOscEmpty - kOscFull)));
  records_.working.temperatureTenths = ToU16(230.0 + 15.0 * std::sin(phase_ / 5.0));
  RecomputeReadings();
}

void SensorModel::PourTo(double fuel, double seconds) noexcept {
  // Inverts Animate's mapping from fuel to frequency using the fixed oscillator constants, not the
  // calibration, so a pour starts from the fuel the probe now shows.
  const double now =
      std::clamp((static_cast<double>(kOscEmpty) - records_.working.oscFrequency) / (kOscEmpty - kOscFull), 0.0, 1.0);
  pour_ = Pour{now, std::clamp(fuel, 0.0, 1.0), std::max(seconds, 0.0), 0.0};
}

RecordData FactoryRecords(std::uint32_t lineSpeed) {
  // Value-initialised, so every field not set below starts as zero; this includes the history
  // slots after the third, which are therefore free.
  RecordData r{};
  ParameterBlock& p = r.params;
  SetFieldText(p.password, "00000000");
  p.device.serialId = 0x1A2B3C4D;
  p.device.maxCalibFreq = kOscEmpty;
  p.device.minCalibFreq = kOscFull;
  p.device.address = 1;
  p.device.autocalib = 0;
  p.device.sensorBaudRate = lineSpeed;
  p.calib.pointCount = 5;
  const CalibPoint points[] = {{0, 0}, {14, 1000}, {29, 2000}, {44, 3000}, {60, 4095}};
  std::copy(std::begin(points), std::end(points), p.calib.points);
  p.transmission.filterTime = 10;
  p.transmission.messageInterval = 1;
  p.transmission.transmissionMode = 0;
  p.output.freqMax = 1500;
  p.output.freqMin = 500;
  p.output.actualLength = 7000;
  p.output.voltMaxMv = 5000;
  p.output.voltMinMv = 500;
  p.output.outputType = 0;
  p.output.parameterSelection = 0;
  SetFieldText(p.fwDate, "Dec 01 2026");
  SetFieldText(p.fwTime, "10:20:30");
  p.fwVersion = {1, 2, 3};
  r.sensorType = SENSOR_TYPE_RS232;
  // The probe about half full: level near 2000.
  r.working.oscFrequency = kOscEmpty - (kOscEmpty - kOscFull) * 2000U / SensorModel::kLevelMax;
  r.working.temperatureTenths = 235;
  SetFieldText(r.bootVersion, "BL-1.0");
  SetFieldText(r.hwVersion, "HW-2.1");
  const std::uint8_t b6[] = {0x01, 0x00, 0x02, 0x00, 0x03};
  const std::uint8_t b31[] = {0x10, 0x20, 0x30, 0x40, 0x50};
  const std::uint8_t b65[] = {0x65, 0x00, 0x00, 0x01};
  const std::uint8_t b66[] = {0x66, 0x00, 0x00, 0x02};
  std::copy(std::begin(b6), std::end(b6), r.block6);
  std::copy(std::begin(b31), std::end(b31), r.block31);
  std::copy(std::begin(b65), std::end(b65), r.block65);
  std::copy(std::begin(b66), std::end(b66), r.block66);
  // A short past: the factory's calibration, the line speed and an output setting.
  const struct {
    std::uint32_t time, value;
    std::uint8_t code;
  } past[] = {{1764583200, 0, FMT_SET_CALIB_TABLE},
              {1764583260, lineSpeed, FMT_SET_BAUD_RATE},
              {1764583320, 5000, FMT_SET_OUTPUT_CONFIG}};
  for (std::size_t i = 0; i < std::size(past); ++i) {
    HistoryEntry& e = r.history[i];
    e.time = past[i].time;
    e.value = past[i].value;
    // Numbered 1 to 3, so the first AddHistory gives number 4.
    e.number = static_cast<std::uint16_t>(i + 1);
    e.code = past[i].code;
    e.crc = Crc8(reinterpret_cast<const std::uint8_t*>(&e), sizeof e - 1);
  }
  // A temporary model fills in the live readings; the records are returned as a copy.
  SensorModel model(r);
  model.RecomputeReadings();
  return model.Records();
}

}  // namespace naru::sim
