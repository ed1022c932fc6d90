#include "cli/PortRemovals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace naru::cli {

PortRemovals::PortRemovals() : watch_(WatchSerialEvents()) {
  if (!watch_ || ::pipe2(stop_, O_CLOEXEC) != 0) {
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
  if (thread_.joinable()) {
    const char stop = 1;
    (void)!::write(stop_[1], &stop, 1);
    thread_.join();
  }
  for (const int fd : stop_)
    if (fd >= 0) ::close(fd);
}

void PortRemovals::Run() {
  for (;;) {
    pollfd fds[2] = {{watch_->fd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const std::vector<SerialEvent> events = watch_->Drain();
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
