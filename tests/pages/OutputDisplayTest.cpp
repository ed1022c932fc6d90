// What the Output page shows for the records, refresh after refresh.
#include <gtest/gtest.h>

#include "link/Codes.h"
#include "pages/core/OutputDisplay.h"

namespace naru::pages {
namespace {

// The expectations fit a straight line over levels 0 to 4095: 2048 gives 1000 + 7000 * 2048 /
// 4095, about 4500.9, shown as 4500.
TEST(VoltageFromLevel, Examples) {
  EXPECT_EQ(VoltageFromLevel(0, 1000, 8000), 1000);
  EXPECT_EQ(VoltageFromLevel(2048, 1000, 8000), 4500);
  EXPECT_EQ(VoltageFromLevel(4095, 1000, 8000), 8000);
  // A falling range interpolates the same way; a large level and span stay defined.
  EXPECT_EQ(VoltageFromLevel(4095, 8000, 1000), 1000);
  EXPECT_EQ(VoltageFromLevel(2048, 8000, 1000), 4500);
  // 65535 * 65535 / 4095 is worked out in 64 bits here and only its low 16 bits are kept by the
  // cast, the value expected for a level far past 4095.
  EXPECT_EQ(VoltageFromLevel(65535, 0, 65535), static_cast<std::uint16_t>(65535LL * 65535 / 4095));
}

TEST(RefreshOutput, FirstRefreshOfZeroRecords) {
  // An empty previous display is passed in, as on the first refresh.
  const OutputDisplay d = RefreshOutput(RecordData{}, OutputDisplay{});
  EXPECT_EQ(d.level, "0");
  EXPECT_EQ(d.volume, "0");
  EXPECT_EQ(d.height, "0");
  EXPECT_EQ(d.voltage, "0");
  EXPECT_EQ(d.errorCode, "None");
  EXPECT_EQ(d.messageLine, "");
  EXPECT_FALSE(d.messageRed);
  EXPECT_EQ(d.typeLabel, "N/A");
  EXPECT_EQ(d.barPosition, 0);
  EXPECT_EQ(d.percent, "0%");
}

struct RefreshCase {
  const char* name;
  // Captureless lambdas convert to this plain function pointer.
  void (*setup)(RecordData&);
  const char* level;
  const char* voltage;
  const char* percent;
  int bar;
};

TEST(RefreshOutput, LevelVoltageAndPercent) {
  // The expected percents fit level * 100 / 4095 cut to a whole number and capped at 100: 40 gives
  // 0.98 and shows 0%, 41 gives 1.001 and shows 1%; the bar stops at 4095.
  const RefreshCase cases[] = {
      {"level beyond the bar", [](RecordData& r) { r.working.level = 5000; }, "5000", "0", "100%", 4095},
      {"level 40", [](RecordData& r) { r.working.level = 40; }, "40", "0", "0%", 40},
      {"level 41", [](RecordData& r) { r.working.level = 41; }, "41", "0", "1%", 41},
      {"level 2047", [](RecordData& r) { r.working.level = 2047; }, "2047", "0", "49%", 2047},
      {"A/F computes the voltage",
       [](RecordData& r) {
         r.sensorType = SENSOR_TYPE_AF;
         r.params.output.voltMinMv = 1000;
         r.params.output.voltMaxMv = 8000;
         r.working.level = 2048;
       },
       "2048", "4500", "50%", 2048},
      {"RS232 shows the reported 0",
       [](RecordData& r) {
         r.sensorType = SENSOR_TYPE_RS232;
         r.params.output.voltMinMv = 1000;
         r.params.output.voltMaxMv = 8000;
         r.working.level = 2048;
       },
       "2048", "0", "50%", 2048},
      {"reported voltage wins",
       [](RecordData& r) {
         // A nonzero reported voltage is shown as it is, with no range set to compute one from.
         r.sensorType = SENSOR_TYPE_AF;
         r.working.voltageOutMv = 3300;
         r.working.level = 100;
       },
       "100", "3300", "2%", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordData records{};
    c.setup(records);
    const OutputDisplay d = RefreshOutput(records, OutputDisplay{});
    EXPECT_EQ(d.level, c.level);
    EXPECT_EQ(d.voltage, c.voltage);
    EXPECT_EQ(d.percent, c.percent);
    EXPECT_EQ(d.barPosition, c.bar);
  }
}

TEST(RefreshOutput, NumbersAsTheyAre) {
  RecordData records{};
  records.working.temperature = 65535;
  records.working.volumeTenths = 1234;
  records.working.heightTenths = 5;
  records.working.oscFrequency = 4000000000U;
  const OutputDisplay d = RefreshOutput(records, OutputDisplay{});
  EXPECT_EQ(d.temperature, "65535");
  // Tenths are shown with one decimal: 1234 as 123.4 and 5 as 0.5.
  EXPECT_EQ(d.volume, "123.4");
  EXPECT_EQ(d.height, "0.5");
  EXPECT_EQ(d.oscFrequency, "4000000000");
}

TEST(RefreshOutput, ErrorLineIsKeptForUnknownCodesAndClearedByZero) {
  RecordData records{};
  records.working.errorCode = 130;
  OutputDisplay d = RefreshOutput(records, OutputDisplay{});
  EXPECT_EQ(d.errorCode, "130");
  EXPECT_EQ(d.messageLine, "ERROR: OSC is out of range,possible short circuit in measuring probe tubes");
  EXPECT_TRUE(d.messageRed);

  records.working.errorCode = 128;
  // Each refresh is given the last display, which is how a code with no message of its own, 5
  // here, keeps the line of 128.
  d = RefreshOutput(records, d);
  EXPECT_EQ(d.messageLine, "ERROR: Sensor is not calibrated");
  records.working.errorCode = 5;
  d = RefreshOutput(records, d);
  EXPECT_EQ(d.errorCode, "5");
  EXPECT_EQ(d.messageLine, "ERROR: Sensor is not calibrated");
  // Code 0 clears both the line and its red colour.
  records.working.errorCode = 0;
  d = RefreshOutput(records, d);
  EXPECT_EQ(d.errorCode, "None");
  EXPECT_EQ(d.messageLine, "");
  EXPECT_FALSE(d.messageRed);
}

TEST(RefreshOutput, UnknownSensorTypeKeepsTheLabel) {
  RecordData records{};
  records.sensorType = 3;
  OutputDisplay d = RefreshOutput(records, OutputDisplay{});
  EXPECT_EQ(d.typeLabel, "RS485");
  records.sensorType = 7;
  // Type 7 has no label of its own, so the RS485 of the last display stays.
  d = RefreshOutput(records, d);
  EXPECT_EQ(d.typeLabel, "RS485");
}

}  // namespace
}  // namespace naru::pages
