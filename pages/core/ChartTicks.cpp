/*
 * Divides the range into maxTicks parts and rounds that spacing up to 1, 2 or 5 times a power of
 * ten, never below 1.
 */
#include "pages/core/ChartTicks.h"

#include <cmath>
#include <initializer_list>

namespace naru::pages {

double RoundTickInterval(double min, double max, int maxTicks) noexcept {
  const double span = max - min;
  if (!(span > 0) || maxTicks < 1 || !std::isfinite(span)) return 1;
  const double raw = span / maxTicks;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (;;) {
    // Span 4504 with six ticks gives a raw spacing of 750.7 from power 100, where 500 falls short,
    // so the next power yields 1000.
    for (const double factor : {1.0, 2.0, 5.0})
      if (factor * power >= raw) return factor * power < 1 ? 1 : factor * power;
    power *= 10;
  }
}

}  // namespace naru::pages
