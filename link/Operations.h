#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/PortProblems.h"
#include "link/WriteOutcome.h"

namespace naru {

enum : std::uint8_t {
  OP_INIT_DATA = 0,
  OP_LOAD_PROFILE = 1,
  OP_SAVE_PROFILE = 2,
  OP_SAVE_PASSWORD = 3,
  OP_SET_EMPTY = 4,
  OP_SET_FULL = 5,
  OP_LOAD_WORKING_PARAMETERS = 6,
  OP_SAVE_PROFILE_KEEP_BAUD = 7,
  OP_FACTORY_RESET = 8,
};
inline constexpr std::uint8_t kOperationCount = 9;

enum : std::uint8_t { PHASE_STARTED = 0, PHASE_DONE = 1, PHASE_FAILED = 2 };

/// The window message that carries (operation, phase) from an operation thread.
inline constexpr unsigned WM_SENSOR_OPERATION = 0x8001;

struct OperationDesc {
  std::string_view name;
  std::uint8_t fmts[30];
  std::uint8_t count;
  std::uint8_t direction;
};

extern const OperationDesc OperationTable[kOperationCount];

/// Where the discovery-and-refresh thread stands with the sensor.
enum class LinkState : std::uint8_t {
  Searching,  ///< no sensor yet: the ports are being scanned
  Lost,       ///< the sensor stopped answering on `port`; the scan starts again
  Found,      ///< a sensor answered on `port`; its identity is read next
};

/// The receiver of operation notifications (the main window). Called synchronously from the
/// operation thread, which waits until the call returns.
class IOperationReceiver {
 public:
  virtual ~IOperationReceiver() = default;
  virtual void OnSensorOperation(std::uint8_t op, std::uint8_t phase) = 0;
  /// The account of a writing operation, group by group; called from the operation thread just
  /// before its final notification (PHASE_DONE or PHASE_FAILED), synchronously like it. The
  /// default ignores it.
  virtual void OnWriteOutcome(const WriteOutcome& /*outcome*/) {}
  /// A writing operation is about to send its group `index` (0-based) of `count`, setting
  /// `fmt`, for a progress display; called from the operation thread, synchronously, so it must
  /// return quickly. The default ignores it.
  virtual void OnWriteStep(std::uint8_t /*op*/, std::uint8_t /*fmt*/, std::size_t /*index*/, std::size_t /*count*/) {}
  /// The ports that the discovery could not use and the user can fix (PortProblems.h), called
  /// from InitThread whenever that list changes; empty once they went away or a sensor was found.
  /// Called synchronously like the operation message, so it must return quickly.
  virtual void OnPortProblems(const PortProblems& /*problems*/) {}
  /// Called by the discovery-and-refresh thread when its state changes; `port` is the COM name
  /// concerned (empty while searching). The default ignores it.
  virtual void OnLinkState(LinkState /*state*/, const std::string& /*port*/) {}
};

/// What the program passes where a window handle would go: shared, so a thread never holds a
/// dangling receiver; a receiver that is gone simply drops the message.
using ReceiverHandle = std::shared_ptr<IOperationReceiver>;

struct OperationRequest {
  ReceiverHandle window;
  std::uint8_t op = 0;
};

}  // namespace naru
