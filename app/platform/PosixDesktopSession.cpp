/*
 * On POSIX, a display exists when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
 */
#include <cstdlib>

#include "app/platform/DesktopSession.h"

namespace naru::app {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset.
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

void LoadProgramFonts() {}

}  // namespace naru::app
