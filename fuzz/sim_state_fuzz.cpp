// Fuzzes the simulated sensor's state text (naru-sim's `load FILE` and --state): StateFromText
// over the factory records. Checks: refused text changes nothing and says which line; accepted
// text, written back with StateToText and read into zeroed records, gives the same records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "sim/SimSensor.h"
#include "sim/StateText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using naru::fuzz::Check;
  static const naru::RecordData factory = naru::sim::SimSensor::DefaultRecords();
  const std::string text(reinterpret_cast<const char*>(data), size);
  naru::RecordData records = factory;
  std::string error;
  if (!naru::sim::StateFromText(text, records, &error)) {
    Check(std::memcmp(&records, &factory, sizeof records) == 0);
    Check(error.rfind("line ", 0) == 0);
    return 0;
  }
  naru::RecordData again{};
  Check(naru::sim::StateFromText(naru::sim::StateToText(records), again, &error));
  Check(std::memcmp(&records, &again, sizeof records) == 0);
  return 0;
}
