// The slave's speed as seen from the master. Kept apart from the rest because <asm/termbits.h>
// (termios2) cannot meet <termios.h> in one translation unit.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "sim/PtyLine.h"

namespace naru::sim {

std::optional<std::uint32_t> SlaveLineSpeed(int master) noexcept {
  // On a pty master, Linux answers the termios requests with the slave's settings.
  struct termios2 tio {};
  if (::ioctl(master, TCGETS2, &tio) != 0) return std::nullopt;
  return tio.c_ospeed;
}

}  // namespace naru::sim
