/*
 * Gives the calling thread's Windows id as an unsigned number.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "link/platform/ThreadId.h"

namespace naru::platform {

unsigned CurrentThreadId() noexcept { return static_cast<unsigned>(::GetCurrentThreadId()); }

}  // namespace naru::platform
