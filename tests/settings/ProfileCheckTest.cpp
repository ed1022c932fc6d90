// A profile checked before it is written or loaded: the form's own validation on what the form
// would show, then the codes, line speed and table size that a save sends unshown.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "settings/FormValues.h"
#include "settings/ProfileCheck.h"

namespace naru::settings {
namespace {

/// A block as a sensor reports it: every value within what the form accepts.
ParameterBlock SensorProfile() {
  ParameterBlock b{};
  SetFieldText(b.password, "00000000");
  b.device.serialId = 0x1A2B3C4D;
  b.device.address = 1;
  b.device.sensorBaudRate = 19200;
  b.calib.pointCount = 5;
  for (int i = 0; i < 5; ++i)
    b.calib.points[i] = {static_cast<std::uint16_t>(i * 15), static_cast<std::uint16_t>(i * 1000)};
  b.transmission.filterTime = 10;
  b.transmission.messageInterval = 1;
  b.output.freqMax = 1500;
  b.output.freqMin = 500;
  b.output.actualLength = 7000;
  b.output.voltMaxMv = 5000;
  b.output.voltMinMv = 500;
  return b;
}

std::string Describe(const std::optional<ProfileFault>& fault) { return fault ? fault->text : "passes"; }

TEST(ProfileCheck, ProfilesTheSensorOrTheFormMakePass) {
  EXPECT_EQ(Describe(CheckProfile(SensorProfile())), "passes");

  // What the window's "Save to File" writes from a window just opened: the form's start values
  // over records that hold nothing else.
  ParameterBlock fromForm{};
  fromForm.password[0] = '\x01';
  StoreForm(FormValues{}, fromForm);
  EXPECT_EQ(Describe(CheckProfile(fromForm)), "passes");

  // The edges of every range, and bytes the form never looks at.
  const std::function<void(ParameterBlock&)> edges[] = {
      [](ParameterBlock& b) { b.transmission.filterTime = 1; },
      [](ParameterBlock& b) { b.transmission.filterTime = 255; },
      [](ParameterBlock& b) { b.transmission.messageInterval = 255; },
      [](ParameterBlock& b) { b.output.actualLength = 1000; },   // 100 mm
      [](ParameterBlock& b) { b.output.actualLength = 60009; },  // 6000 mm and 9 tenths
      [](ParameterBlock& b) { b.device.address = 255; },
      [](ParameterBlock& b) { b.calib.pointCount = 0; },
      [](ParameterBlock& b) { b.calib.pointCount = 30; },
      [](ParameterBlock& b) {
        b.output.voltMinMv = 0;
        b.output.voltMaxMv = 65535;
      },
      [](ParameterBlock& b) {
        b.output.outputType = 1;
        b.output.freqMax = 65535;
      },
      [](ParameterBlock& b) {
        b.transmission.transmissionMode = 4;
        b.device.autocalib = 1;
        b.output.parameterSelection = 3;
        b.device.sensorBaudRate = 115200;
      },
      [](ParameterBlock& b) {
        SetFieldText(b.prefix, std::string(30, '\xFF'));  // a full field of the code page's last letter
        SetFieldText(b.postfix, "\x01\x7F\xA0");
      },
      [](ParameterBlock& b) {
        b.device.extra[0] = 0x2C;  // not interpreted by the sensor, sent back as it came
        b.password[0] = '\0';
        b.fwVersion = {255, 255, 255};
      },
  };
  for (std::size_t i = 0; i < std::size(edges); ++i) {
    ParameterBlock b = SensorProfile();
    edges[i](b);
    EXPECT_EQ(Describe(CheckProfile(b)), "passes") << "case " << i;
  }
}

TEST(ProfileCheck, TheFirstBadFieldIsNamedInTheFormsWords) {
  const struct {
    const char* name;
    std::function<void(ParameterBlock&)> edit;
    const char* field;
    const char* text;
  } cases[] = {
      {"filter time 0", [](ParameterBlock& b) { b.transmission.filterTime = 0; }, "filterTime",
       "filterTime is 0: Enter an integer between 1 and 255."},
      {"message interval 0", [](ParameterBlock& b) { b.transmission.messageInterval = 0; }, "messageInterval",
       "messageInterval is 0: Enter an integer between 1 and 255."},
      {"actual length below", [](ParameterBlock& b) { b.output.actualLength = 999; }, "actualLength",
       "actualLength is 99: Enter an integer between 100 and 6000."},
      {"actual length above", [](ParameterBlock& b) { b.output.actualLength = 60010; }, "actualLength",
       "actualLength is 6001: Enter an integer between 100 and 6000."},
      {"output type", [](ParameterBlock& b) { b.output.outputType = 2; }, "outputType",
       "outputType is code 2: Choose one of \"Analog\", \"Freq\"."},
      {"transmission mode", [](ParameterBlock& b) { b.transmission.transmissionMode = 44; }, "transmissionMode",
       "transmissionMode is code 44: Choose one of \"OFF\", \"HEX\", \"ASCII\", \"ASCII-EXT\", \"ASCII-EXT-DVT\"."},
      {"autocalib", [](ParameterBlock& b) { b.device.autocalib = 255; }, "autocalib",
       "autocalib is code 255: Choose one of \"Disable\", \"Enable\"."},
      {"parameter selection", [](ParameterBlock& b) { b.output.parameterSelection = 4; }, "parameterSelection",
       "parameterSelection is code 4: Choose one of \"Units (0-4095)\", \"Volume (liter)\", \"Level (mm)\", "
       "\"Volume (%)\"."},
      {"line speed", [](ParameterBlock& b) { b.device.sensorBaudRate = 12345; }, "baudRate",
       "baudRate is 12345 bit/s: Choose one of \"2400\", \"4800\", \"9600\", \"14400\", \"19200\", \"38400\", "
       "\"115200\"."},
      {"no line speed", [](ParameterBlock& b) { b.device.sensorBaudRate = 0; }, "baudRate",
       "baudRate is 0 bit/s: Choose one of \"2400\", \"4800\", \"9600\", \"14400\", \"19200\", \"38400\", "
       "\"115200\"."},
      {"table too long", [](ParameterBlock& b) { b.calib.pointCount = 31; }, "calibration table",
       "calibration table counts 31 points: it holds at most 30."},
      // Several at once: the form's fields in the order the form reads them, then the lists,
      // then the table.
      {"filter time before the lists",
       [](ParameterBlock& b) {
         b.calib.pointCount = 200;
         b.output.outputType = 9;
         b.transmission.filterTime = 0;
       },
       "filterTime", "filterTime is 0: Enter an integer between 1 and 255."},
      {"interval before the filter time's range",
       [](ParameterBlock& b) {
         b.transmission.filterTime = 0;
         b.transmission.messageInterval = 0;
       },
       "messageInterval", "messageInterval is 0: Enter an integer between 1 and 255."},
      {"a list before the table",
       [](ParameterBlock& b) {
         b.calib.pointCount = 200;
         b.device.sensorBaudRate = 1;
       },
       "baudRate",
       "baudRate is 1 bit/s: Choose one of \"2400\", \"4800\", \"9600\", \"14400\", \"19200\", \"38400\", "
       "\"115200\"."},
      {"all zero", [](ParameterBlock& b) { b = ParameterBlock{}; }, "messageInterval",
       "messageInterval is 0: Enter an integer between 1 and 255."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterBlock b = SensorProfile();
    c.edit(b);
    const auto fault = CheckProfile(b);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->field, c.field);
    EXPECT_EQ(fault->text, c.text);
  }
}

TEST(ProfileCheck, APassingProfileIsSavedByTheFormWithTheSameBytes) {
  // A profile that passes goes through the window unchanged: loaded into the form and saved
  // again without an edit, every field the form shows keeps its bytes (the actual length to
  // whole millimetres).
  ParameterBlock b = SensorProfile();
  b.output.outputType = 1;
  b.transmission.transmissionMode = 3;
  b.device.autocalib = 1;
  b.output.parameterSelection = 2;
  SetFieldText(b.prefix, "<\xE9>");
  ASSERT_EQ(Describe(CheckProfile(b)), "passes");
  FormValues values;
  LoadForm(b, values);
  FormValues read = values;
  ASSERT_FALSE(ReadForm(ShowForm(values), read).has_value());
  ParameterBlock saved = b;
  StoreForm(read, saved);
  EXPECT_EQ(std::memcmp(&saved, &b, sizeof b), 0);
}

}  // namespace
}  // namespace naru::settings
