// The window with the simulated sensor behind the mocked FTDI adapter: pulled, the sensor shows as
// lost at once on the Output page's message line (the sensor behind it still answers, so only the
// remove event can tell); plugged back under another ttyUSBn, it is found there. Runs offscreen
// under umockdev's preload.
#include <QLabel>
#include <QLineEdit>
#include <chrono>
#include <cstdlib>

#include "pages/SensorOutputPage.h"
#include "pages/core/OutputPageIds.h"
#include "settings/FormControlIds.h"
#include "tests/adapters/SensorBehindAdapter.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

using naru::test::WaitFor;
using namespace std::chrono_literals;

class AdapterWindowTest : public naru::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ::unsetenv("NARU_PORT_DIR");  // the fixed table of /dev names: COM1 is /dev/ttyUSB0
    ASSERT_NO_FATAL_FAILURE(adapter_.Start());
  }
  void TearDown() override {
    window_.reset();  // before the sensor and the mocked machine it talks to
    WindowFixture::TearDown();
  }

  QString MessageLine() const {
    auto* line = qobject_cast<QLabel*>(window_->outputPage()->Control(pages::IDC_STATIC_ERROR_MESSAGE));
    return line != nullptr ? line->text() : QString();
  }
  bool ShowsSerialId() const { return LabelText(IDC_STATIC_DEVICE_ID) == QStringLiteral("Serial ID: 1A2B3C4D"); }
  bool ReadingsLive() const {
    auto* level = qobject_cast<QLineEdit*>(window_->outputPage()->Control(pages::IDC_LEVEL_OUTPUT));
    return level != nullptr && level->isEnabled() && MessageLine().isEmpty();
  }

  naru::test::SensorBehindAdapter adapter_;
};

TEST_F(AdapterWindowTest, PulledTheSensorShowsLostAtOncePluggedBackElsewhereItIsFoundThere) {
  ASSERT_NO_FATAL_FAILURE(adapter_.ConnectSensorTo("/dev/ttyUSB0"));
  OpenWindow();
  ASSERT_TRUE(WaitFor([&] { return ShowsSerialId() && ReadingsLive(); }, 30s)) << MessageLine().toStdString();
  EXPECT_EQ(Edit(IDC_COM_PORT)->text(), QStringLiteral("COM1"));

  const QString lost =
      QStringLiteral("No sensor: no answer on COM1, check the cable and power. Searching the serial ports...");
  const auto removed = std::chrono::steady_clock::now();
  // The devices go before the window thread runs again, so before the link starts searching
  // /dev; the sensor still answers on the open line, so only the event can make it lost.
  adapter_.RemoveFtdi();
  ASSERT_TRUE(WaitFor([&] { return MessageLine() == lost; })) << MessageLine().toStdString();
  naru::test::Measured("remove event to lost on screen", removed);
  EXPECT_EQ(Edit(IDC_COM_PORT)->text(), QString()) << "the lost port is no longer named";

  const auto pluggedIn = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(adapter_.PlugFtdiBack());
  ASSERT_TRUE(WaitFor([&] { return Edit(IDC_COM_PORT)->text() == QStringLiteral("COM5") && ReadingsLive(); }, 30s))
      << MessageLine().toStdString();
  naru::test::Measured("add events to readings on screen", pluggedIn);
  EXPECT_TRUE(ShowsSerialId());
  EXPECT_TRUE(messages_.shown.empty()) << "the same sensor back: no warning";
}

}  // namespace
}  // namespace naru::app
