// The window opens where it was left, unless no screen shows that place any more.
#include <QGuiApplication>
#include <QScreen>

#include "app/WindowPlacement.h"
#include "gui/UserSettings.h"
#include "tests/support/WindowFixture.h"

namespace naru::app {
namespace {

TEST(ReachableOnScreens, NeedsTheTopOfTheFrameOnAScreen) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  const struct {
    QRect frame;
    bool reachable;
  } cases[] = {
      {QRect(100, 100, 800, 600), true},
      {QRect(2000, 900, 800, 600), true},   // on the second screen, mostly below its edge
      {QRect(-700, 50, 800, 600), true},    // 100 pixels of its title bar on the first
      {QRect(-790, 50, 800, 600), false},   // 10 pixels: nothing to take hold of
      {QRect(100, 1075, 800, 600), false},  // only the top 5 pixels show
      {QRect(100, -300, 800, 600), false},  // its title bar above every screen
      {QRect(3300, 100, 800, 600), false},  // right of the second screen
      {QRect(5000, 5000, 800, 600), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReachableOnScreens(c.frame, screens), c.reachable)
        << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
  }
  EXPECT_FALSE(ReachableOnScreens(QRect(100, 100, 800, 600), {}));
}

class WindowPlacementTest : public naru::test::WindowFixture {};

TEST_F(WindowPlacementTest, ASecondWindowOpensWhereTheFirstWasClosed) {
  OpenWindow();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint place = screen.topLeft() + QPoint(37, 41);
  window_->move(place);
  ASSERT_TRUE(naru::test::WaitFor([&] { return window_->pos() == place; }));
  window_->close();
  window_.reset();
  link_.reset();

  OpenWindow();
  EXPECT_EQ(window_->pos(), place);
}

TEST_F(WindowPlacementTest, APlaceOffEveryScreenIsIgnored) {
  OpenWindow();
  const QPoint unplaced = window_->pos();  // where a first run opens it
  window_.reset();
  link_.reset();
  const QRect screens = QGuiApplication::primaryScreen()->virtualGeometry();
  const QPoint gone = screens.bottomRight() + QPoint(500, 500);  // a monitor that is not there now
  gui::UserSettings()->setValue(QStringLiteral("windows/main/place"), gone);

  OpenWindow();
  EXPECT_EQ(window_->pos(), unplaced);
}

}  // namespace
}  // namespace naru::app
