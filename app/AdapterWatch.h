#pragma once
// Tells the sensor link at once when a serial adapter is pulled or plugged in, from the window's
// event loop: the system's device events arrive through a socket notifier.
#include <QObject>
#include <memory>

#include "link/SensorLink.h"
#include "link/platform/SerialEvents.h"

class QSocketNotifier;

namespace naru::app {

class AdapterWatch final : public QObject {
 public:
  /// Watches from now on, for `link` (which must outlive this). Without a device manager to ask,
  /// it watches nothing, and the link notices an unplugged adapter by its hang-up or silence.
  AdapterWatch(SensorLink& link, QObject* parent);
  ~AdapterWatch() override;
  AdapterWatch(const AdapterWatch&) = delete;
  AdapterWatch& operator=(const AdapterWatch&) = delete;

  [[nodiscard]] bool watching() const noexcept { return watch_ != nullptr; }

 private:
  void TakeEvents();

  SensorLink& link_;
  std::unique_ptr<SerialEventWatch> watch_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace naru::app
