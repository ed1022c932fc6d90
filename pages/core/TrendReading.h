#pragma once
// One live reading in the units the Output page shows, for the trend chart and the recording.
#include <cstdint>

#include "link/Records.h"
#include "pages/core/TrendHistory.h"

namespace naru::pages {

struct Reading {
  std::uint16_t level = 0;
  std::uint16_t volumeTenths = 0;  ///< litres x 10
  std::uint16_t heightTenths = 0;  ///< mm x 10
  std::uint16_t voltageMv = 0;     ///< as the page shows it (worked out from the level for an A/F sensor)
  std::uint16_t temperature = 0;   ///< unsigned, as the page shows it
  std::uint32_t oscFrequency = 0;  ///< Hz
  std::uint8_t errorCode = 0;
};

/// The reading in the records, the voltage worked out as the Output page does.
[[nodiscard]] Reading ReadingFromRecords(const RecordData& records);

/// The values the trend chart draws: level, litres, temperature, Hz.
[[nodiscard]] TrendValues TrendValuesOf(const Reading& reading);

}  // namespace naru::pages
