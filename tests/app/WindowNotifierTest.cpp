// The synchronous window message: runs on the window's thread while the sender waits, and never
// holds a sender once the window is closed.
#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "app/platform/WindowNotifier.h"
#include "tests/support/GuiTestSupport.h"

namespace naru::app {
namespace {

using naru::test::WaitFor;

class WindowNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override { naru::test::EnsureApplication(); }
};

TEST_F(WindowNotifierTest, HandlerRunsOnTheWindowThreadWhileTheSenderWaits) {
  QObject window;
  std::atomic<int> handled{0};
  std::atomic<bool> onWindowThread{false};
  std::atomic<bool> senderReturned{false};
  auto notifier = WindowNotifier::Create(&window, [&](std::uint8_t op, std::uint8_t phase) {
    onWindowThread = QThread::currentThread() == window.thread();
    // The sender is still waiting while the handler runs.
    EXPECT_FALSE(senderReturned.load());
    EXPECT_EQ(op, 2);
    EXPECT_EQ(phase, 1);
    ++handled;
  });
  std::thread sender([&] {
    notifier->OnSensorOperation(2, 1);
    senderReturned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return senderReturned.load(); }));
  sender.join();
  EXPECT_EQ(handled.load(), 1);
  EXPECT_TRUE(onWindowThread.load());
  notifier->Close();
}

TEST_F(WindowNotifierTest, CloseWakesAWaitingSenderAndDropsItsMessage) {
  QObject window;
  std::atomic<int> handled{0};
  auto notifier = WindowNotifier::Create(&window, [&](std::uint8_t, std::uint8_t) { ++handled; });
  std::atomic<bool> returned{false};
  // The window thread does not run its event loop here, so the sender stays blocked...
  std::thread sender([&] {
    notifier->OnSensorOperation(1, 0);
    returned = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (notifier->WaitingSenders() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(notifier->WaitingSenders(), 1);
  EXPECT_FALSE(returned.load());
  // ...until the window closes.
  notifier->Close();
  sender.join();
  EXPECT_TRUE(returned.load());
  // The posted call, if any, is dropped when the event loop runs after all.
  WaitFor([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(handled.load(), 0);

  // After Close() a message returns at once without running anything.
  notifier->OnSensorOperation(1, 1);
  EXPECT_EQ(handled.load(), 0);
}

TEST_F(WindowNotifierTest, CallFromTheWindowThreadRunsDirectly) {
  QObject window;
  int handled = 0;
  auto notifier = WindowNotifier::Create(&window, [&](std::uint8_t, std::uint8_t) { ++handled; });
  notifier->OnSensorOperation(6, 1);
  EXPECT_EQ(handled, 1);
  notifier->Close();
}

TEST_F(WindowNotifierTest, ManySendersAllReturnWhenTheWindowGoesAway) {
  auto window = std::make_unique<QObject>();
  std::atomic<int> handled{0};
  auto notifier = WindowNotifier::Create(window.get(), [&](std::uint8_t, std::uint8_t) { ++handled; });
  std::atomic<int> returned{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < 8; ++i)
    senders.emplace_back([&] {
      notifier->OnSensorOperation(6, 1);
      ++returned;
    });
  // Deliver a few, then close and destroy the window with the rest still queued or waiting.
  WaitFor([&] { return handled.load() >= 2; }, std::chrono::seconds(5));
  notifier->Close();
  window.reset();
  for (auto& t : senders) t.join();
  EXPECT_EQ(returned.load(), 8);
  const int handledAtClose = handled.load();
  WaitFor([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(handled.load(), handledAtClose);
}

TEST_F(WindowNotifierTest, PortProblemsReachTheWindowThreadAndNothingAfterClose) {
  QObject window;
  std::vector<PortProblems> seen;
  std::atomic<bool> onWindowThread{false};
  auto notifier = WindowNotifier::Create(
      &window, [](std::uint8_t, std::uint8_t) { ADD_FAILURE() << "no operation was sent"; },
      [&](const PortProblems& problems) {
        onWindowThread = QThread::currentThread() == window.thread();
        seen.push_back(problems);
      });
  const PortProblems busy = {{"COM4", "/dev/ttyUSB3", OpenError::Busy}};
  std::atomic<bool> returned{false};
  std::thread scan([&] {
    notifier->OnPortProblems(busy);
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  scan.join();
  EXPECT_TRUE(onWindowThread.load());
  EXPECT_EQ(seen, std::vector<PortProblems>{busy});

  notifier->Close();
  std::thread late([&] { notifier->OnPortProblems({}); });
  late.join();
  WaitFor([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace naru::app
