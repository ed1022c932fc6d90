/*
 * Forwards serial device events to the link: when the watch's descriptor becomes readable, the
 * notifier calls TakeEvents, which drains the watch and hands any events over.
 */
#include "app/AdapterWatch.h"

#include <QSocketNotifier>

#include "link/SensorLink.h"

namespace naru::app {

AdapterWatch::AdapterWatch(SensorLink& link, QObject* parent)
    : QObject(parent), link_(link), watch_(WatchSerialEvents()) {
  // Without a watch no notifier exists, so TakeEvents never runs on a null watch_.
  if (!watch_) return;
  notifier_ = new QSocketNotifier(static_cast<qintptr>(watch_->fd()), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { TakeEvents(); });
}

AdapterWatch::~AdapterWatch() {
  // The notifier goes before the descriptor it watches is closed.
  delete notifier_;
  notifier_ = nullptr;
}

void AdapterWatch::TakeEvents() {
  const std::vector<SerialEvent> events = watch_->Drain();
  if (!events.empty()) link_.OnSerialEvents(events);
}

}  // namespace naru::app
