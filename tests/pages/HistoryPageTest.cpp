// The History page offscreen: the report in view IDC_HISTORY_VIEW, rebuilt on each activation.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <cstdlib>
#include <ctime>

#include "link/Crc8.h"
#include "pages/HistoryPage.h"
#include "tests/support/GuiTestSupport.h"

namespace naru::pages {
namespace {

using naru::test::ControlAs;

class HistoryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application must exist before any widget is made; TZ is set to UTC before the page is
    // built so entry times read as in the expected text, and TearDown unsets it again.
    naru::test::EnsureApplication();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    page_ = std::make_unique<CHistoryPage>(records_);
    page_->show();
  }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
  QPlainTextEdit* View() const { return ControlAs<QPlainTextEdit>(*page_, IDC_HISTORY_VIEW); }
  static HistoryEntry Entry(std::uint16_t number, std::uint8_t code, std::uint32_t value, std::uint32_t time) {
    // crc starts at 0 and is then set from the entry's first 11 bytes, so an entry whose crc is
    // altered afterwards no longer matches and is left out.
    HistoryEntry entry{time, value, number, code, 0};
    entry.crc = Crc8(reinterpret_cast<const std::uint8_t*>(&entry), 11);
    return entry;
  }

  // Declared before page_, so the records the page is built on outlive it.
  SensorRecords records_;
  std::unique_ptr<CHistoryPage> page_;
};

// With nothing set, the report is only the four head lines with zero frequencies.
TEST_F(HistoryPageTest, ZeroRecordsShowFourLines) {
  page_->OnSetActive();
  ASSERT_NE(View(), nullptr);
  EXPECT_TRUE(View()->isReadOnly());
  EXPECT_EQ(View()->lineWrapMode(), QPlainTextEdit::NoWrap);
  // The view ends each line with a bare line feed, and empty firmware fields leave three spaces
  // after the colon.
  EXPECT_EQ(View()->toPlainText(), QStringLiteral("*** History of changes in settings *** \n"
                                                  "Min calib freqquency:0 Hz\n"
                                                  "Max calib freqquency:0 Hz\n"
                                                  "Date of FW compilation:   \n"));
}

TEST_F(HistoryPageTest, EntriesOneRowEachNewestSlotFirst) {
  records_.Edit([](RecordData& d) {
    d.history[0] = Entry(1, 2, 5, 0);
    // Slot 99 is listed before slot 0: higher slots come first.
    d.history[99] = Entry(7, 3, 1500, 86400);
    d.history[50] = Entry(8, 4, 9, 86400);
    d.history[50].crc ^= 1;  // damaged: left out
    d.params.device.minCalibFreq = 41000;
    SetFieldText(d.params.fwDate, "Dec 04 2020");
    SetFieldText(d.params.fwTime, "10:20:30");
  });
  page_->OnSetActive();
  // The report keeps the line feed of the date-time text; the view keeps each entry on one row.
  EXPECT_NE(
      page_->report().find("00007     |          Fri Jan  2 00:00:00 1970\n     |         03      |      001500 \r\n"),
      std::string::npos);
  EXPECT_EQ(View()->toPlainText(),
            QStringLiteral("*** History of changes in settings *** \n"
                           "Min calib freqquency:41000 Hz\n"
                           "Max calib freqquency:0 Hz\n"
                           "Date of FW compilation: Dec 04 2020  10:20:30\n"
                           "00007     |          Fri Jan  2 00:00:00 1970     |         03      |      001500 \n"
                           "00001     |          Thu Jan  1 00:00:00 1970     |         02      |      000005 \n"));
  // Rebuilt from the records on the next activation, nothing kept from the last.
  records_.Edit([](RecordData& d) { d.history[99] = HistoryEntry{}; });
  // Once slot 99 is emptied, its row is gone from the rebuilt view.
  page_->OnSetActive();
  EXPECT_FALSE(View()->toPlainText().contains(QStringLiteral("00007")));
}

}  // namespace
}  // namespace naru::pages
