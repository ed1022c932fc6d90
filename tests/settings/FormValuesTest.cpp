// The settings form's reading, validation, conversions and defaults, without widgets.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

#include "link/Codes.h"
#include "settings/FormValues.h"

namespace naru::settings {
namespace {

// One rejection case: an edit applied to default FormTexts, and the field and message ReadForm
// must report for it.
struct ValidationCase {
  const char* name;
  void (*edit)(FormTexts&);
  FormField field;
  const char* message;
};

// Numbers must be plain decimal. Empty text, ".0", a trailing unit, nan, inf, hexadecimal and
// exponents are all refused. Integers also refuse fractions and hexadecimal. The address gives its
// range message even for text that is not a number. Prefix and postfix allow 30 characters, each
// of which must fit ISO 8859-1. An oversized filter time is clamped and then fails its range check
// instead of overflowing.
const ValidationCase kValidationCases[] = {
    {"level min not a number", [](FormTexts& t) { t.levelMin = "abc"; }, FormField::LevelMin, "Enter a number."},
    {"level min empty", [](FormTexts& t) { t.levelMin = ""; }, FormField::LevelMin, "Enter a number."},
    {"level min zero without digit 0", [](FormTexts& t) { t.levelMin = ".0"; }, FormField::LevelMin, "Enter a number."},
    {"level min trailing junk", [](FormTexts& t) { t.levelMin = "2.5V"; }, FormField::LevelMin, "Enter a number."},
    {"level min nan", [](FormTexts& t) { t.levelMin = "nan"; }, FormField::LevelMin, "Enter a number."},
    {"level min hexadecimal", [](FormTexts& t) { t.levelMin = "0x10"; }, FormField::LevelMin, "Enter a number."},
    {"level max not a number", [](FormTexts& t) { t.levelMax = "x"; }, FormField::LevelMax, "Enter a number."},
    {"level max inf", [](FormTexts& t) { t.levelMax = "inf"; }, FormField::LevelMax, "Enter a number."},
    {"level max exponent", [](FormTexts& t) { t.levelMax = "1e3"; }, FormField::LevelMax, "Enter a number."},
    {"filter time not an integer", [](FormTexts& t) { t.filterTime = "1.5"; }, FormField::FilterTime,
     "Enter an integer."},
    {"prefix of 31 characters", [](FormTexts& t) { t.prefix = std::string(31, 'p'); }, FormField::Prefix,
     "Enter no more than 30 characters."},
    {"prefix the code page cannot hold", [](FormTexts& t) { t.prefix = "mật"; }, FormField::Prefix,
     "The character \"ậ\" cannot be stored in the sensor. Use letters, digits and symbols of ISO 8859-1 (Western "
     "European) only."},
    {"postfix the code page cannot hold", [](FormTexts& t) { t.postfix = "5 €"; }, FormField::Postfix,
     "The character \"€\" cannot be stored in the sensor. Use letters, digits and symbols of ISO 8859-1 (Western "
     "European) only."},
    {"postfix of 31 characters", [](FormTexts& t) { t.postfix = std::string(31, 'q'); }, FormField::Postfix,
     "Enter no more than 30 characters."},
    {"interval not an integer", [](FormTexts& t) { t.messageInterval = "one"; }, FormField::MessageInterval,
     "Enter an integer."},
    {"interval hexadecimal", [](FormTexts& t) { t.messageInterval = "0x10"; }, FormField::MessageInterval,
     "Enter an integer."},
    {"interval 0", [](FormTexts& t) { t.messageInterval = "0"; }, FormField::MessageInterval,
     "Enter an integer between 1 and 255."},
    {"interval 256", [](FormTexts& t) { t.messageInterval = "256"; }, FormField::MessageInterval,
     "Enter an integer between 1 and 255."},
    {"length empty", [](FormTexts& t) { t.actualLength = ""; }, FormField::ActualLength, "Enter an integer."},
    {"length 99", [](FormTexts& t) { t.actualLength = "99"; }, FormField::ActualLength,
     "Enter an integer between 100 and 6000."},
    {"length 6001", [](FormTexts& t) { t.actualLength = "6001"; }, FormField::ActualLength,
     "Enter an integer between 100 and 6000."},
    {"address 256", [](FormTexts& t) { t.address = "256"; }, FormField::Address, "Enter an integer between 0 and 255."},
    {"address signed", [](FormTexts& t) { t.address = "-1"; }, FormField::Address,
     "Enter an integer between 0 and 255."},
    {"address not a number", [](FormTexts& t) { t.address = "a"; }, FormField::Address,
     "Enter an integer between 0 and 255."},
    {"filter time 0", [](FormTexts& t) { t.filterTime = "0"; }, FormField::FilterTime,
     "Enter an integer between 1 and 255."},
    {"filter time 256", [](FormTexts& t) { t.filterTime = "256"; }, FormField::FilterTime,
     "Enter an integer between 1 and 255."},
    {"huge filter time clamps and fails the range", [](FormTexts& t) { t.filterTime = "99999999999"; },
     FormField::FilterTime, "Enter an integer between 1 and 255."},
};

TEST(ReadForm, RejectsEachFieldWithItsMessage) {
  for (const auto& c : kValidationCases) {
    SCOPED_TRACE(c.name);
    // Default texts must pass on their own, so each case fails only on the field it edits.
    FormTexts texts;
    c.edit(texts);
    FormValues values;
    const auto error = ReadForm(texts, values);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->field, c.field);
    EXPECT_EQ(error->message, c.message);
  }
}

// Surrounding spaces and tabs and a leading plus are accepted. Every bound is inclusive: filter
// time 255, interval 1, length 6000, address 255, and a 30-character prefix.
TEST(ReadForm, AcceptsTheBoundsAndBlanks) {
  FormTexts texts;
  texts.levelMin = " \t2.5 ";
  texts.levelMax = "+8";
  texts.filterTime = "255";
  texts.messageInterval = " 1\t";
  texts.actualLength = "6000";
  texts.address = "255";  // the label says 0-254, but 255 is accepted
  texts.prefix = std::string(30, 'x');
  FormValues values;
  EXPECT_FALSE(ReadForm(texts, values).has_value());
  EXPECT_FLOAT_EQ(values.levelMin, 2.5F);
  EXPECT_FLOAT_EQ(values.levelMax, 8.0F);
  EXPECT_EQ(values.filterTime, 255);
  EXPECT_EQ(values.messageInterval, 1);
  EXPECT_EQ(values.actualLength, 6000);
  EXPECT_EQ(values.address, 255);
}

TEST(ReadForm, CountsCharactersNotBytes) {
  FormTexts texts;
  texts.prefix = "";
  // Thirty "é" take 60 UTF-8 bytes but count as 30 characters, so they pass. Each one is stored as
  // the single byte 0xE9.
  for (int i = 0; i < 30; ++i) texts.prefix += "é";  // 2 bytes each in UTF-8, one in the sensor
  FormValues values;
  EXPECT_FALSE(ReadForm(texts, values).has_value());
  ParameterBlock block{};
  StoreForm(values, block);
  // All 30 bytes of the field are used, so the full field is compared and no terminator is
  // expected.
  EXPECT_EQ(std::string(block.prefix, sizeof block.prefix), std::string(30, '\xE9'));

  // A 31st character takes the count past the limit and is refused with the length message.
  texts.prefix += "é";
  const auto error = ReadForm(texts, values);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Enter no more than 30 characters.");
}

// The fields are read in order, but the filter time's range is checked only at the end. Address
// 300 is reported first. Once the address is valid the filter time is reported, and by then the
// address has already been written to values.
TEST(ReadForm, FilterTimeRangeIsTestedAfterEverythingElse) {
  FormTexts texts;
  texts.filterTime = "0";
  texts.address = "300";
  FormValues values;
  auto error = ReadForm(texts, values);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->field, FormField::Address);  // the address fails first

  texts.address = "7";
  error = ReadForm(texts, values);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->field, FormField::FilterTime);
  EXPECT_EQ(values.address, 7);  // read before the range test failed
}

// ReadForm writes values as it goes. On a failure, fields read earlier keep their new values
// (levelMin 3), and fields after the failing one keep their old ones (4321). A caller cannot treat
// values as untouched after an error.
TEST(ReadForm, StopsAtTheFirstFailureLeavingLaterFieldsAlone) {
  FormValues values;
  values.actualLength = 4321;
  FormTexts texts;
  texts.levelMin = "3";
  texts.levelMax = "oops";
  texts.actualLength = "200";
  ASSERT_TRUE(ReadForm(texts, values));
  EXPECT_FLOAT_EQ(values.levelMin, 3.0F);
  EXPECT_EQ(values.actualLength, 4321);
}

// A typed levelMin and output type index, with the millivolt and frequency values expected after
// StoreForm.
struct LevelCase {
  const char* levelMin;
  int outputType;
  std::uint16_t voltMinMv;
  std::uint16_t freqMin;
};

TEST(StoreForm, LevelConversionsWriteOnlyThePairOfTheOutputType) {
  // The presets 999 and 777 mark the pair that must not be written. Worked numbers: 70 V gives
  // 70000 mV, and 70000 - 65536 = 4464. -1 Hz keeps its low 16 bits as 65535. A value no 32-bit
  // integer can hold stores 0. All of these pass ReadForm, so range limits on levels are not
  // checked there.
  const LevelCase cases[] = {
      {"2.5", 0, 2500, 777},   // Analog: volts to millivolts
      {"2.5", 1, 999, 2},      // Freq: truncated to an integer
      {"70", 0, 4464, 777},    // 70000 keeps its low 16 bits
      {"1.1", 0, 1100, 777},   // single precision product, to the nearest millivolt
      {"0.251", 0, 251, 777},  // the product is 250.99998: never a millivolt less than typed
      {"64.965", 0, 64965, 777},
      {"2.9", 1, 999, 2},
      {"-1", 1, 999, 65535},                           // a negative frequency keeps its low 16 bits
      {"1000000000000000000000000000000", 0, 0, 777},  // no 32-bit integer: 0, no undefined conversion
      {"7", -1, 999, 7},                               // no output type selected counts as "Freq"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.levelMin) + " type " + std::to_string(c.outputType));
    FormTexts texts;
    texts.levelMin = c.levelMin;
    texts.outputType = c.outputType;
    FormValues values;
    // ASSERT_FALSE on the optional means no error was returned.
    ASSERT_FALSE(ReadForm(texts, values));
    ParameterBlock block{};
    block.output.voltMinMv = 999;
    block.output.freqMin = 777;
    StoreForm(values, block);
    EXPECT_EQ(block.output.voltMinMv, c.voltMinMv);
    EXPECT_EQ(block.output.freqMin, c.freqMin);
    // An output type of -1 is stored through the cast as 255.
    EXPECT_EQ(block.output.outputType, static_cast<std::uint8_t>(c.outputType));
  }
}

TEST(StoreForm, WritesEveryFieldInTheSensorLayout) {
  FormTexts texts;
  texts.levelMin = "1.5";
  texts.levelMax = "8";
  texts.filterTime = "30";
  texts.prefix = "AB";
  texts.postfix = "Zé";
  texts.messageInterval = "5";
  texts.actualLength = "1234";
  texts.address = "17";
  texts.transmissionMode = 3;
  texts.parameterSelection = 2;
  texts.autocalib = 1;
  texts.baudIndex = 6;
  FormValues values;
  ASSERT_FALSE(ReadForm(texts, values));
  ParameterBlock block{};
  // Filling the prefix with 'X' shows that StoreForm zero-fills the rest of the field instead of
  // writing only "AB".
  std::memset(block.prefix, 'X', sizeof block.prefix);  // a longer earlier prefix leaves no trace
  StoreForm(values, block);
  EXPECT_EQ(block.output.voltMinMv, 1500);
  EXPECT_EQ(block.output.voltMaxMv, 8000);
  EXPECT_EQ(block.transmission.filterTime, 30);
  EXPECT_EQ(std::string(block.prefix, 3), std::string("AB\0", 3));
  EXPECT_EQ(std::string(block.prefix + 2, 28), std::string(28, '\0'));
  EXPECT_EQ(std::string(block.postfix, 3), std::string("Z\xE9\0", 3));  // 8-bit code page
  EXPECT_EQ(block.transmission.messageInterval, 5);
  // The form's 1234 mm is stored as 12340, ten times the typed value.
  EXPECT_EQ(block.output.actualLength, 12340);
  EXPECT_EQ(block.device.address, 17);
  EXPECT_EQ(block.transmission.transmissionMode, 3);
  EXPECT_EQ(block.output.parameterSelection, 2);
  EXPECT_EQ(block.device.autocalib, 1);
  // Baud index 6 is the last of the seven entries, 115200.
  EXPECT_EQ(block.device.sensorBaudRate, 115200U);
}

// Loading divides millivolts by 1000 and shows the shortest text ("8", not "8.000"). It truncates
// 12345 to 1234 mm, reads a 30-byte prefix that has no terminator in full, decodes 0xE9 bytes into
// UTF-8 "é", and maps 14400 to index 3.
TEST(LoadForm, ConversionsFromTheBlock) {
  ParameterBlock block{};
  block.output.voltMinMv = 1500;
  block.output.voltMaxMv = 8000;
  block.output.actualLength = 12345;
  block.output.outputType = 0;
  block.device.sensorBaudRate = 14400;
  SetFieldText(block.prefix, std::string(30, 'P'));  // full field, no terminator
  SetFieldText(block.postfix, "\xE9t\xE9");
  FormValues values;
  LoadForm(block, values);
  const FormTexts shown = ShowForm(values);
  EXPECT_EQ(shown.levelMin, "1.5");
  EXPECT_EQ(shown.levelMax, "8");
  EXPECT_EQ(shown.actualLength, "1234");
  EXPECT_EQ(shown.prefix, std::string(30, 'P'));
  EXPECT_EQ(shown.postfix, "été");
  EXPECT_EQ(shown.baudIndex, 3);

  // With output type 1 the levels come from freqMin and freqMax and are shown as integers.
  block.output.outputType = 1;
  block.output.freqMin = 250;
  block.output.freqMax = 1750;
  LoadForm(block, values);
  EXPECT_EQ(ShowForm(values).levelMin, "250");
  EXPECT_EQ(ShowForm(values).levelMax, "1750");
}

TEST(LoadForm, EveryVoltageSavedUnchangedKeepsItsMillivolts) {
  // Loaded from the sensor or a file, shown, and saved without an edit: the sensor gets back the
  // value it had, for every 16-bit millivolt value.
  for (int mv = 0; mv <= 0xFFFF; ++mv) {
    // The other fields hold valid values (length 15000 shows as 1500 mm) so that ReadForm can fail
    // only on the levels. voltMax mirrors voltMin, so both fields cover the whole 16-bit range.
    // The loop checks that the shown volt text, read back and converted, rounds to the same
    // millivolt.
    ParameterBlock block{};
    block.transmission.filterTime = 60;
    block.transmission.messageInterval = 1;
    block.output.actualLength = 15000;
    block.output.voltMinMv = static_cast<std::uint16_t>(mv);
    block.output.voltMaxMv = static_cast<std::uint16_t>(0xFFFF - mv);
    FormValues values;
    LoadForm(block, values);
    FormValues read = values;
    ASSERT_FALSE(ReadForm(ShowForm(values), read));
    ParameterBlock saved = block;
    StoreForm(read, saved);
    ASSERT_EQ(saved.output.voltMinMv, block.output.voltMinMv) << ShowForm(values).levelMin;
    ASSERT_EQ(saved.output.voltMaxMv, block.output.voltMaxMv) << ShowForm(values).levelMax;
  }
}

// Codes outside their lists load as -1, meaning no selection: output type 2, autocalib 9, mode 5
// and parameterSelection 4. The unknown baud rate 12345 leaves the earlier baudIndex 4 in place.
TEST(LoadForm, OutOfRangeCodesClearTheListsAndUnknownBaudKeepsTheSelection) {
  ParameterBlock block{};
  block.output.outputType = 2;
  block.device.autocalib = 9;
  block.transmission.transmissionMode = 5;
  block.output.parameterSelection = 4;
  block.device.sensorBaudRate = 12345;
  block.transmission.filterTime = 10;
  block.transmission.messageInterval = 2;
  block.output.actualLength = 5000;
  FormValues values;
  values.baudIndex = 4;
  LoadForm(block, values);
  EXPECT_EQ(values.outputType, -1);
  EXPECT_EQ(values.autocalib, -1);
  EXPECT_EQ(values.transmissionMode, -1);
  EXPECT_EQ(values.parameterSelection, -1);
  EXPECT_EQ(values.baudIndex, 4);

  // Read back, a list without a selection stores 255.
  FormValues read = values;
  // A selection of -1 read back and stored gives 255.
  ASSERT_FALSE(ReadForm(ShowForm(values), read));
  ParameterBlock stored{};
  StoreForm(read, stored);
  EXPECT_EQ(stored.output.outputType, 255);
  EXPECT_EQ(stored.transmission.transmissionMode, 255);
}

// Storing "S" over 30 'L' and loading again gives just "S", because the rest of the field is
// cleared.
TEST(LoadForm, ShortPrefixReplacesLongerOne) {
  ParameterBlock block{};
  SetFieldText(block.prefix, std::string(30, 'L'));
  FormValues values;
  LoadForm(block, values);
  values.prefix = "S";
  StoreForm(values, block);
  LoadForm(block, values);
  EXPECT_EQ(values.prefix, "S");
}

// A/F defaults set levels 1 and 8, filter time 60, the default length and address 1, and keep the
// block's output type (1 here). The typed prefix stays as it was.
TEST(ApplyDefaults, ByType) {
  ParameterBlock block{};
  block.output.outputType = 1;
  FormValues values;
  values.prefix = "typed";
  EXPECT_TRUE(ApplyDefaults(SENSOR_TYPE_AF, block, values));
  EXPECT_FLOAT_EQ(values.levelMin, 1.0F);
  EXPECT_FLOAT_EQ(values.levelMax, 8.0F);
  EXPECT_EQ(values.outputType, 1);
  EXPECT_EQ(values.filterTime, 60);
  EXPECT_EQ(values.actualLength, kDefaultActualLengthMm);
  EXPECT_EQ(values.address, 1);
  EXPECT_EQ(values.prefix, "typed");

  // Both serial types get the same defaults: prefix "AAA", postfix "BBB", mode 1, interval 1,
  // address 1 and parameter 0.
  for (std::uint8_t type : {SENSOR_TYPE_RS232, SENSOR_TYPE_RS485}) {
    FormValues serial;
    EXPECT_TRUE(ApplyDefaults(type, block, serial));
    EXPECT_EQ(serial.prefix, "AAA");
    EXPECT_EQ(serial.postfix, "BBB");
    EXPECT_EQ(serial.transmissionMode, 1);
    EXPECT_EQ(serial.messageInterval, 1);
    EXPECT_EQ(serial.address, 1);
    EXPECT_EQ(serial.parameterSelection, 0);
  }
  FormValues none;
  // Type N/A and the unknown code 7 have no defaults and return false.
  EXPECT_FALSE(ApplyDefaults(SENSOR_TYPE_NONE, block, none));
  EXPECT_FALSE(ApplyDefaults(7, block, none));

  // The default length passes the form's own validation.
  FormValues check;
  // The A/F values, shown and read back, must pass validation, so the default length lies within
  // 100 to 6000.
  EXPECT_FALSE(ReadForm(ShowForm(values), check));
}

}  // namespace
}  // namespace naru::settings
