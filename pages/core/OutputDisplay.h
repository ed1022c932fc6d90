#pragma once
// What the Output page shows, worked out from the records without any widget.
#include <cstdint>
#include <span>
#include <string>

#include "link/Operations.h"
#include "link/Records.h"
#include "text/Language.h"

namespace naru::pages {

inline constexpr int kLevelFull = 4095;

/// The page's displays. They are kept between refreshes: a refresh may leave the message line
/// and the type label as they were.
struct OutputDisplay {
  std::string oscFrequency;
  std::string level;
  std::string volume;
  std::string height;
  std::string voltage;
  std::string temperature;
  std::string errorCode;
  std::string messageLine;
  bool messageRed = false;  ///< the message line is drawn in red while the error code is not 0
  std::string typeLabel = "Unknown";
  int barPosition = 0;  ///< 0..4095
  std::string percent = "0%";
};

/// The output voltage for a level: voltMinMv + (voltMaxMv - voltMinMv) x level / 4095, the
/// division truncating, the result truncated to 16 bits. With voltMaxMv below voltMinMv the
/// voltage falls as the level rises, by the same formula.
[[nodiscard]] std::uint16_t VoltageFromLevel(std::uint16_t level, std::uint16_t voltMinMv,
                                             std::uint16_t voltMaxMv) noexcept;

/// The output voltage the page shows: worked out from the level for an A/F sensor that reports 0,
/// else as the sensor reports it.
[[nodiscard]] std::uint16_t DisplayedVoltageMv(const RecordData& records) noexcept;

/// One refresh: every display recomputed from the records, starting from `previous`.
[[nodiscard]] OutputDisplay RefreshOutput(const RecordData& records, const OutputDisplay& previous);

/// What the page says while it has no live readings: searching at start-up, the lost sensor's
/// port and what to check, or the port where a sensor was just found.
[[nodiscard]] std::string LinkStatusText(LinkState state, const std::string& port);

/// The page's labels that change with the language.
[[nodiscard]] std::span<const text::LabelText> OutputPageLabels() noexcept;

}  // namespace naru::pages
