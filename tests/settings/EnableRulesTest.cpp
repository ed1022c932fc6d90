// Which fields are editable for each sensor type and transmission mode.
#include <gtest/gtest.h>

#include "settings/EnableRules.h"

namespace naru::settings {
namespace {

// Each flag sets one field or one pair: level sets levelMin and levelMax together, fixes sets
// prefix and postfix, and filterLength sets filterTime and actualLength. Any member not named here
// keeps whatever a plain FieldEnables gives it.
FieldEnables Make(bool level, bool output, bool mode, bool autocalib, bool fixes, bool interval, bool filterLength,
                  bool address) {
  FieldEnables e;
  e.levelMin = e.levelMax = level;
  e.outputType = output;
  e.transmissionMode = mode;
  e.autocalib = autocalib;
  e.prefix = e.postfix = fixes;
  e.messageInterval = interval;
  e.filterTime = e.actualLength = filterLength;
  e.address = address;
  return e;
}

// One row of the table: a sensor type code, a transmission mode and the enables expected for that
// pair.
struct EnableCase {
  std::uint8_t type;
  int mode;
  FieldEnables expected;
};

TEST(EnablesForSensorType, TableForEveryTypeAndMode) {
  // Type 0 enables nothing. Type 1 enables levels, output, autocalib, filter time and length,
  // whatever the mode. Types 2 and 3 add transmission mode and address. For those two types the
  // interval is off only at mode 0, and prefix and postfix are on only at mode 3, so modes 4 and
  // -1 behave like 1 and 2.
  const EnableCase cases[] = {
      {0, 0, Make(false, false, false, false, false, false, false, false)},
      {0, 3, Make(false, false, false, false, false, false, false, false)},
      {1, 0, Make(true, true, false, true, false, false, true, false)},
      {1, 3, Make(true, true, false, true, false, false, true, false)},
      {2, 0, Make(false, false, true, true, false, false, true, true)},
      {2, 1, Make(false, false, true, true, false, true, true, true)},
      {2, 3, Make(false, false, true, true, true, true, true, true)},
      {3, 0, Make(false, false, true, true, false, false, true, true)},
      {3, 2, Make(false, false, true, true, false, true, true, true)},
      {3, 3, Make(false, false, true, true, true, true, true, true)},
      {3, 4, Make(false, false, true, true, false, true, true, true)},
      {3, -1, Make(false, false, true, true, false, true, true, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.mode));
    const auto got = EnablesForSensorType(c.type, c.mode);
    // ASSERT_TRUE leaves the whole test on an empty result, so the dereference below never reads
    // an empty optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected);
  }
  // Type codes past 3 have no row and give no value.
  EXPECT_FALSE(EnablesForSensorType(4, 0).has_value());
  EXPECT_FALSE(EnablesForSensorType(255, 0).has_value());
}

// The mode rule sets three fields from the mode and passes the rest through. Mode 0 clears
// interval, prefix and postfix. Mode 3 sets all three. Mode 1 sets only the interval, even on an
// all-false input.
TEST(ApplyModeRule, ChangesOnlyIntervalPrefixAndPostfix) {
  FieldEnables all = Make(true, true, true, true, true, true, true, true);
  EXPECT_EQ(ApplyModeRule(all, 0), Make(true, true, true, true, false, false, true, true));
  EXPECT_EQ(ApplyModeRule(all, 3), all);
  FieldEnables none;
  EXPECT_EQ(ApplyModeRule(none, 1), Make(false, false, false, false, false, true, false, false));
}

TEST(BaudListLocked, OnlyFirmwareOneZero) {
  EXPECT_TRUE(BaudListLocked({1, 0, 7}));
  EXPECT_FALSE(BaudListLocked({1, 1, 0}));
  EXPECT_FALSE(BaudListLocked({2, 0, 0}));
}

}  // namespace
}  // namespace naru::settings
