// Windows announces arriving and departing ports as window messages (WM_DEVICECHANGE), not on a
// descriptor that can be polled; until the window listens for them, an unplugged adapter is
// noticed by its failing reads and writes.
#include "link/platform/SerialEvents.h"

namespace naru {

std::unique_ptr<SerialEventWatch> WatchSerialEvents() { return nullptr; }

}  // namespace naru
