/*
 * ReadingFromRecords copies the working parameters into a Reading, taking its voltage from
 * DisplayedVoltageMv; TrendValuesOf puts each charted quantity at its TrendQuantity index.
 */
#include "pages/core/TrendReading.h"

#include "pages/core/OutputDisplay.h"

namespace naru::pages {

Reading ReadingFromRecords(const RecordData& records) {
  const WorkingParameters& w = records.working;
  Reading r;
  r.level = w.level;
  r.volumeTenths = w.volumeTenths;
  r.heightTenths = w.heightTenths;
  r.voltageMv = DisplayedVoltageMv(records);
  r.temperature = w.temperature;
  r.oscFrequency = w.oscFrequency;
  r.errorCode = w.errorCode;
  return r;
}

TrendValues TrendValuesOf(const Reading& reading) {
  TrendValues v{};
  v[static_cast<std::size_t>(TrendQuantity::Level)] = reading.level;
  // Tenths to litres, e.g. 1234 becomes 123.4.
  v[static_cast<std::size_t>(TrendQuantity::Volume)] = reading.volumeTenths / 10.0;
  v[static_cast<std::size_t>(TrendQuantity::Temperature)] = reading.temperature;
  v[static_cast<std::size_t>(TrendQuantity::Frequency)] = reading.oscFrequency;
  return v;
}

}  // namespace naru::pages
