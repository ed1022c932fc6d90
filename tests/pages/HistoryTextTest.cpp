// The History report, with the time zone set per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "link/Crc8.h"
#include "pages/core/HistoryText.h"
#include "tests/support/TimeZone.h"

namespace naru::pages {
namespace {

using test::TimeZone;

HistoryEntry Entry(std::uint16_t number, std::uint8_t code, std::uint32_t value, std::uint32_t time) {
  HistoryEntry entry{time, value, number, code, 0};
  entry.crc = Crc8(reinterpret_cast<const std::uint8_t*>(&entry), 11);
  return entry;
}

// The head lines end in CR LF; with both firmware fields empty the last line is the colon, a
// space, the empty date, two spaces and the empty time, three spaces in all.
constexpr const char* kHeadOfZeroRecords =
    "*** History of changes in settings *** \r\n"
    "Min calib freqquency:0 Hz\r\n"
    "Max calib freqquency:0 Hz\r\n"
    "Date of FW compilation:   \r\n";

// Each text has the C asctime layout, 24 characters and a line feed, read from the unsigned
// seconds in the local zone.
TEST(HistoryTimeText, LocalTimeInTwentyFiveCharacters) {
  TimeZone utc("UTC");
  struct Case {
    std::uint32_t time;
    const char* text;
  } cases[] = {
      {0, "Thu Jan  1 00:00:00 1970\n"},
      {86400, "Fri Jan  2 00:00:00 1970\n"},
      {1607077230, "Fri Dec  4 10:20:30 2020\n"},
      {2147483648u, "Tue Jan 19 03:14:08 2038\n"},  // unsigned: past the 32-bit signed limit
      {4294967295u, "Sun Feb  7 06:28:15 2106\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryTimeText(c.time), c.text) << c.time;
}

TEST(HistoryTimeText, FollowsTheLocalZone) {
  TimeZone east("UTC-7");  // POSIX sign: seven hours east of Greenwich
  EXPECT_EQ(HistoryTimeText(86400), "Fri Jan  2 07:00:00 1970\n");
  // UTC+1 is one hour west, so second 0 is 23:00 on the last day of 1969.
  TimeZone west("UTC+1");
  EXPECT_EQ(HistoryTimeText(0), "Wed Dec 31 23:00:00 1969\n");
}

TEST(BuildHistoryText, AllZeroRecordsGiveFourLines) { EXPECT_EQ(BuildHistoryText(RecordData{}), kHeadOfZeroRecords); }

TEST(BuildHistoryText, ExampleEntryLine) {
  TimeZone utc("UTC");
  RecordData records{};
  records.history[5] = Entry(7, 3, 1500, 86400);
  // The date text's own line feed splits the entry over two lines, and the entry ends in a space
  // and CR LF.
  EXPECT_EQ(BuildHistoryText(records), std::string(kHeadOfZeroRecords) +
                                           "00007     |          Fri Jan  2 00:00:00 1970\n"
                                           "     |         03      |      001500 \r\n");
}

TEST(BuildHistoryText, EntriesWithABadChecksumOrCodeZeroAreLeftOut) {
  TimeZone utc("UTC");
  RecordData records{};
  // Three entries, each left out: a crc one too high, a code of 0, and a value changed after its
  // crc was set.
  HistoryEntry badCrc = Entry(7, 3, 1500, 86400);
  badCrc.crc = static_cast<std::uint8_t>(badCrc.crc + 1);
  records.history[1] = badCrc;
  records.history[2] = Entry(8, 0, 1500, 86400);  // valid checksum, empty entry
  HistoryEntry changed = Entry(9, 3, 1500, 86400);
  changed.value = 1501;  // a byte changed after the checksum
  records.history[3] = changed;
  EXPECT_EQ(BuildHistoryText(records), kHeadOfZeroRecords);
}

TEST(BuildHistoryText, NewestSlotFirstAndWideValues) {
  TimeZone utc("UTC");
  RecordData records{};
  records.history[0] = Entry(1, 1, 42, 0);
  records.history[99] = Entry(65535, 200, 0xFFFFFFFFu, 0);  // value shown signed
  // 123456 % 65536 is 57920, the number as a 16-bit field holds it.
  records.history[50] = Entry(123456 % 65536, 9, 1234567, 0);
  const std::string text = BuildHistoryText(records);
  const std::string date = "          Thu Jan  1 00:00:00 1970\n";  // five spaces, then five of padding
  // Numbers take five digits and values six characters, padded with zeros and sign included, so -1
  // shows as -00001 while 1234567 takes seven; code 9 shows as 09 and 200 as 200.
  EXPECT_EQ(text, std::string(kHeadOfZeroRecords) + "65535     |" + date +
                      "     |         200      |      -00001 \r\n" + "57920     |" + date +
                      "     |         09      |      1234567 \r\n" + "00001     |" + date +
                      "     |         01      |      000042 \r\n");
}

TEST(BuildHistoryText, FrequenciesSignedAndFirmwareTexts) {
  RecordData records{};
  records.params.device.minCalibFreq = 41500;
  // 0xFFFFFFFF is printed signed, as -1.
  records.params.device.maxCalibFreq = 0xFFFFFFFFu;
  std::memcpy(records.params.fwDate, "Dec 04 2020\xE9", 12);  // full field, no terminator
  std::memcpy(records.params.fwTime, "10:20\0junk", 10);      // stops at the first zero
  // The byte 0xE9 at the end of the full date field comes out as the UTF-8 pair C3 A9.
  EXPECT_EQ(BuildHistoryText(records),
            "*** History of changes in settings *** \r\n"
            "Min calib freqquency:41500 Hz\r\n"
            "Max calib freqquency:-1 Hz\r\n"
            "Date of FW compilation: Dec 04 2020\xC3\xA9  10:20\r\n");
}

}  // namespace
}  // namespace naru::pages
