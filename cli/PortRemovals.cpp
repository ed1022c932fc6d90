/*
 * Runs one watcher thread that hands device removals and additions to every session registered
 * through Following. The constructor needs both the serial-event watch and the wake pipe, and it
 * drops the watch when either fails or no thread can start. The destructor pokes the pipe and
 * joins the thread.
 */
#include "cli/PortRemovals.h"

#include <algorithm>
#include <system_error>

namespace naru::cli {

PortRemovals::PortRemovals() : watch_(WatchSerialEvents()) {
  if (!watch_ || !platform::OpenWakePipe(stop_)) {
    watch_.reset();
    return;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    watch_.reset();  // out of threads: the ports end by their hang-ups alone
  }
}

PortRemovals::~PortRemovals() {
  // Only a thread that was started is poked and joined; the pipe is closed either way.
  if (thread_.joinable()) {
    platform::Poke(stop_.poke);
    thread_.join();
  }
  platform::CloseWakePipe(stop_);
}

void PortRemovals::Run() {
  for (;;) {
    // A minute without events just waits again; the stop pipe's bit ends the thread before any
    // events are handed out.
    const unsigned ready = platform::WaitReady({watch_->fd(), stop_.wait}, std::chrono::minutes(1));
    if ((ready & 2U) != 0) return;
    if ((ready & 1U) == 0) continue;
    const std::vector<SerialEvent> events = watch_->Drain();
    // The lock is held while dispatching, so a Following cannot remove its session while that
    // session is being told.
    std::lock_guard lock(mutex_);
    for (const SerialEvent& event : events)
      for (Session* session : sessions_) {
        if (event.kind == SerialEvent::Kind::Removed) session->DeviceRemoved(event.device);
        else session->DeviceAdded(event.device);
      }
  }
}

PortRemovals::Following::Following(PortRemovals& removals, Session& session) : removals_(removals), session_(session) {
  std::lock_guard lock(removals_.mutex_);
  removals_.sessions_.push_back(&session_);
}

PortRemovals::Following::~Following() {
  std::lock_guard lock(removals_.mutex_);
  std::erase(removals_.sessions_, &session_);
}

}  // namespace naru::cli
