// The form's settings by name: single changes stored as the window stores them, and nothing
// else of the block touched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "link/Codes.h"
#include "settings/FormSettings.h"

namespace naru::settings {
namespace {

/// A block as a sensor may hold it, with values the form would not accept in unnamed fields.
ParameterBlock SensorBlock() {
  // The block starts value-initialized, so fields not set below are zero. The byte-for-byte
  // comparisons in the tests then depend only on what the code under test writes.
  ParameterBlock b{};
  SetFieldText(b.password, "secret");
  b.device.address = 7;
  b.device.sensorBaudRate = 19200;
  b.calib.pointCount = 2;
  b.calib.points[1] = {60, 3900};
  b.transmission.filterTime = 0;  // out of the form's range
  b.transmission.messageInterval = 5;
  b.transmission.transmissionMode = 7;  // no entry in the list
  SetFieldText(b.prefix, "PRE");
  b.output.voltMinMv = 1500;
  b.output.voltMaxMv = 8000;
  b.output.freqMin = 100;
  b.output.freqMax = 1900;
  b.output.actualLength = 12345;  // shown as 1234 mm
  b.output.outputType = 0;
  b.output.parameterSelection = 1;
  return b;
}

// Each name is looked up as typed. An unknown name fails the test and shows the name, and it is
// left out of the list so later steps never dereference null.
std::vector<SettingChange> Changes(std::initializer_list<std::pair<const char*, const char*>> named) {
  std::vector<SettingChange> changes;
  for (const auto& [name, value] : named) {
    const FormSetting* setting = FindFormSetting(name);
    EXPECT_NE(setting, nullptr) << name;
    if (setting != nullptr) changes.push_back({setting, value});
  }
  return changes;
}

TEST(FormSettings, EveryFieldHasOneNameAndTheFormShowsTheSensorsValues) {
  std::set<FormField> fields;
  // insert() returns false in .second when a second setting maps to a FormField already seen, so
  // each field has exactly one name. Thirteen distinct fields are expected. The lookup
  // distinguishes case: "FilterTime" is not found although "filterTime" is.
  for (const FormSetting& s : AllFormSettings()) EXPECT_TRUE(fields.insert(s.field).second) << s.name;
  EXPECT_EQ(fields.size(), 13u);
  EXPECT_EQ(FindFormSetting("FilterTime"), nullptr);

  // Shown values follow the conversions. 1500 mV shows as "1.5" and 8000 mV as "8". An
  // actualLength of 12345 shows as "1234", divided by ten and truncated. A mode code with no list
  // entry shows as empty text, and filter time 0 is shown as it is, even though the form would
  // refuse it.
  const FormTexts texts = TextsOfBlock(SensorBlock());
  const struct {
    const char* name;
    const char* value;
  } shown[] = {
      {"levelMin", "1.5"},      {"levelMax", "8"},        {"outputType", "Analog"},
      {"filterTime", "0"},      {"transmissionMode", ""}, {"prefix", "PRE"},
      {"actualLength", "1234"}, {"address", "7"},         {"parameterSelection", "Volume (liter)"},
      {"baudRate", "19200"},    {"autocalib", "Disable"},
  };
  // The result of FindFormSetting is dereferenced directly, so every name in the shown table must
  // exist.
  for (const auto& s : shown) EXPECT_EQ(SettingValue(texts, *FindFormSetting(s.name)), s.value) << s.name;

  ParameterBlock odd = SensorBlock();
  odd.device.sensorBaudRate = 12345;  // no entry: nothing selected, not the first entry
  EXPECT_EQ(SettingValue(TextsOfBlock(odd), *FindFormSetting("baudRate")), "");
}

TEST(FormSettings, ChangesOnlyTheNamedSettingsAsTheWindowStoresThem) {
  // Each case names a batch of changes and an edit that turns a fresh SensorBlock into the block
  // the batch must produce.
  const struct {
    const char* name;
    std::vector<SettingChange> changes;
    std::function<void(ParameterBlock&)> expect;  // the changes expected on SensorBlock()
  } cases[] = {
      {"filter time beside an unnamed invalid one", Changes({{"address", "9"}, {"filterTime", "30"}}),
       [](ParameterBlock& b) {
         // The unnamed mode code 7 stays as it was, so only the named settings are validated and
         // written.
         b.device.address = 9;
         b.transmission.filterTime = 30;
       }},
      {"actual length in mm", Changes({{"actualLength", "100"}}),
       [](ParameterBlock& b) { b.output.actualLength = 1000; }},
      {"analog level: millivolts, hertz kept", Changes({{"levelMin", "2.5"}}),
       [](ParameterBlock& b) { b.output.voltMinMv = 2500; }},
      {"freq level: truncated hertz, volts kept", Changes({{"outputType", "freq"}, {"levelMin", "2.5"}}),
       [](ParameterBlock& b) {
         // The level is converted by the output type set earlier in the same batch: 2.5 becomes 2
         // Hz, truncated, and the volt pair keeps its value.
         b.output.outputType = 1;
         b.output.freqMin = 2;
       }},
      {"output type alone keeps both level pairs", Changes({{"outputType", "Freq"}}),
       [](ParameterBlock& b) { b.output.outputType = 1; }},
      {"list entry by text in any case", Changes({{"transmissionMode", "ascii-ext"}}),
       [](ParameterBlock& b) { b.transmission.transmissionMode = 3; }},
      {"list entry by index", Changes({{"parameterSelection", "2"}}),
       [](ParameterBlock& b) { b.output.parameterSelection = 2; }},
      {"list entry with blanks", Changes({{"parameterSelection", "Level (mm)"}}),
       [](ParameterBlock& b) { b.output.parameterSelection = 2; }},
      {"baud rate by its text", Changes({{"baudRate", "115200"}}),
       [](ParameterBlock& b) { b.device.sensorBaudRate = 115200; }},
      {"prefix shorter than the old one", Changes({{"prefix", "A"}}),
       [](ParameterBlock& b) { SetFieldText(b.prefix, "A"); }},
      {"postfix in the code page", Changes({{"postfix", "é!"}}),
       [](ParameterBlock& b) { SetFieldText(b.postfix, "\xe9!"); }},
      {"address 255 though the label says 254", Changes({{"address", "255"}}),
       [](ParameterBlock& b) { b.device.address = 255; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both blocks start from SensorBlock(), so any byte written beyond the expected edits shows up
    // in the memcmp below.
    ParameterBlock block = SensorBlock();
    ParameterBlock expected = SensorBlock();
    c.expect(expected);
    EXPECT_EQ(ApplySettingChanges(block, c.changes), std::nullopt);
    // The comparison is byte-for-byte over the whole struct. The values worked out above are 100
    // mm stored as 1000, 2.5 V stored as 2500 mV, "ascii-ext" matched without regard to case to
    // code 3, "Level (mm)" matched to entry 2, and "é" stored as the single byte 0xE9.
    EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0);
  }
}

TEST(FormSettings, RefusesWithTheWindowsMessagesAndChangesNothing) {
  // Each refusal must name the field and the window's message, and leave the block byte-identical
  // to what it was.
  const struct {
    std::vector<SettingChange> changes;
    FormField field;
    std::string message;
  } cases[] = {
      {Changes({{"filterTime", "0"}}), FormField::FilterTime, "Enter an integer between 1 and 255."},
      {Changes({{"filterTime", "1.5"}}), FormField::FilterTime, "Enter an integer."},
      {Changes({{"actualLength", "50"}}), FormField::ActualLength, "Enter an integer between 100 and 6000."},
      {Changes({{"address", "256"}}), FormField::Address, "Enter an integer between 0 and 255."},
      {Changes({{"address", "-1"}}), FormField::Address, "Enter an integer between 0 and 255."},
      {Changes({{"levelMax", "8V"}}), FormField::LevelMax, "Enter a number."},
      {Changes({{"prefix", std::string(31, 'p').c_str()}}), FormField::Prefix, "Enter no more than 30 characters."},
      // Levels the 16-bit fields cannot hold: the window would keep their low 16 bits.
      {Changes({{"levelMin", "70"}}), FormField::LevelMin, "Enter a number between 0 and 65.535."},
      {Changes({{"levelMin", "-0.5"}}), FormField::LevelMin, "Enter a number between 0 and 65.535."},
      {Changes({{"outputType", "Freq"}, {"levelMax", "65536"}}), FormField::LevelMax,
       "Enter a number between 0 and 65535."},
      {Changes({{"outputType", "Sine"}}), FormField::OutputType, "Choose one of \"Analog\", \"Freq\"."},
      {Changes({{"outputType", "2"}}), FormField::OutputType, "Choose one of \"Analog\", \"Freq\"."},
      {Changes({{"baudRate", "3"}}), FormField::BaudRate,
       "Choose one of \"2400\", \"4800\", \"9600\", \"14400\", \"19200\", \"38400\", \"115200\"."},
      {Changes({{"address", "9"}, {"messageInterval", "0"}}), FormField::MessageInterval,
       "Enter an integer between 1 and 255."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ParameterBlock block = SensorBlock();
    // A copy taken before the call, so the memcmp below proves a refused batch writes nothing.
    const ParameterBlock before = block;
    const auto error = ApplySettingChanges(block, c.changes);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->field, c.field);
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
  }
}

TEST(FormSettings, LocksWhatTheWindowKeepsDisabled) {
  // The current firmware is used wherever the firmware does not decide the lock.
  const FirmwareVersion current{1, 2, 3};
  // A null reason means the field may change. An unknown type code such as 9 locks the filter time
  // but not parameterSelection. The baud rate is locked only on firmware 1.0.x.
  const struct {
    FormField field;
    std::uint8_t type;
    int mode;
    FirmwareVersion firmware;
    const char* reason;  // null: may change
  } cases[] = {
      {FormField::LevelMin, SENSOR_TYPE_AF, 0, current, nullptr},
      {FormField::LevelMin, SENSOR_TYPE_RS485, 0, current, "a sensor of type RS485 does not use it"},
      {FormField::Address, SENSOR_TYPE_AF, 0, current, "a sensor of type A/F does not use it"},
      {FormField::Prefix, SENSOR_TYPE_RS232, 1, current, "only while transmissionMode is ASCII-EXT"},
      {FormField::Prefix, SENSOR_TYPE_RS232, 3, current, nullptr},
      {FormField::MessageInterval, SENSOR_TYPE_RS232, 0, current, "not while transmissionMode is OFF"},
      {FormField::MessageInterval, SENSOR_TYPE_RS485, 4, current, nullptr},
      {FormField::FilterTime, SENSOR_TYPE_NONE, 0, current,
       "the window does not let it change on a sensor of type N/A"},
      {FormField::FilterTime, 9, 0, current, "the window does not let it change on a sensor of type 9"},
      {FormField::ParameterSelection, 9, 0, current, nullptr},
      {FormField::BaudRate, SENSOR_TYPE_RS232, 0, FirmwareVersion{1, 0, 7},
       "firmware 1.0.x cannot change its line speed"},
      {FormField::BaudRate, SENSOR_TYPE_RS232, 0, FirmwareVersion{1, 1, 0}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.field)) + " type " + std::to_string(c.type));
    const auto reason = SettingLockReason(c.field, c.type, c.mode, c.firmware);
    if (c.reason == nullptr) {
      EXPECT_EQ(reason, std::nullopt);
    } else {
      // value_or supplies a text no reason uses, so a missing lock fails with a readable value.
      EXPECT_EQ(reason.value_or("(may change)"), c.reason);
    }
  }
}

}  // namespace
}  // namespace naru::settings
