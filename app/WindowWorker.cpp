/*
 * Runs queued work on one thread in the order posted and hands each returned step to the window
 * thread through a SyncCall.
 */
#include "app/WindowWorker.h"

#include "gui/SyncCall.h"

namespace naru::app {

WindowWorker::WindowWorker(QObject* window) : show_(gui::SyncCall::Create(window)), thread_([this] { Loop(); }) {}

WindowWorker::~WindowWorker() {
  show_->Close();  // a result waiting to be shown is dropped, and its thread goes on
  {
    std::lock_guard lock(mutex_);
    // Setting the flag and clearing the queue under one lock means the loop begins nothing more
    // once it next checks.
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_one();
  thread_.join();
}

void WindowWorker::Post(Work work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  queued_.notify_one();
}

void WindowWorker::Loop() {
  for (;;) {
    Work work;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    const std::function<void()> show = work();
    // An empty function means the piece has nothing to show; Run's result is ignored.
    if (show) (void)show_->Run(show);
  }
}

}  // namespace naru::app
