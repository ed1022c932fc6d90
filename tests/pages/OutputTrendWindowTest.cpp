// The Output page's trend and recording inside the window, against the simulated sensor: every
// live reading reaches them whichever page is in front, and a lost sensor is a gap in both.
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <fstream>

#include "pages/CalibrationTablePage.h"
#include "pages/SensorOutputPage.h"
#include "tests/support/SimulatedTime.h"
#include "tests/support/WindowFixture.h"

namespace naru::pages {
namespace {

using naru::test::WaitFor;

std::vector<std::string> Statuses(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> statuses;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    const auto first = line.find(',');
    statuses.push_back(line.substr(first + 1, line.find(',', first + 1) - first - 1));
  }
  return statuses;
}

class OutputTrendWindowTest : public naru::test::WindowFixture {};

TEST_F(OutputTrendWindowTest, ReadingsReachTheTrendAndTheRecordingBehindAnotherPage) {
  // The refreshes that find the sensor lost, and the scans after it, run on simulated time.
  customizeServices_ = [](app::MainWindowServices& services) { naru::test::UseSimulatedTime(*services.link); };
  StartSensor();
  OpenConnected();
  CSensorOutputPage* page = window_->outputPage();
  const std::string path = home_ / "tank.csv";
  files_.nextSave = QString::fromStdString(path);
  qobject_cast<QPushButton*>(page->Control(IDC_RECORD))->click();
  ASSERT_TRUE(page->recorder().IsOpen());
  const std::size_t unrecorded = page->trend().size();  // readings from before the recording
  window_->sheet()->setCurrentWidget(window_->calibrationPage());

  ASSERT_TRUE(WaitFor([&] { return page->trend().size() >= unrecorded + 2; }, std::chrono::seconds(30)));
  sim_->Stop();
  ASSERT_TRUE(WaitFor([&] { return !page->live(); }, std::chrono::seconds(30)));
  const std::size_t before = page->trend().size();
  StartSensor();
  ASSERT_TRUE(WaitFor([&] { return page->trend().size() >= before + 2; }, std::chrono::seconds(30)));

  // The trend holds one gap between the readings; the file says the same in words, and has every
  // reading since the recording began.
  std::size_t gaps = 0;
  for (std::size_t i = 0; i < page->trend().size(); ++i)
    if (page->trend().at(i).gap) ++gaps;
  EXPECT_EQ(gaps, 1u);
  const auto statuses = Statuses(path);
  const auto lost = std::find(statuses.begin(), statuses.end(), "sensor lost");
  ASSERT_NE(lost, statuses.end());
  EXPECT_GE(lost - statuses.begin(), 2);
  ASSERT_LT(lost + 2, statuses.end());
  EXPECT_EQ(*(lost + 1), "sensor back");
  EXPECT_EQ(*(lost + 2), "ok");
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "ok"),
            static_cast<long>(page->trend().size() - unrecorded - 1));
  window_.reset();  // before the sensor it talks to
}

}  // namespace
}  // namespace naru::pages
