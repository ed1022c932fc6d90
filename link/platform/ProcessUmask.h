#pragma once
// The process's file mode creation mask, read without changing it.
#include <sys/types.h>

#include <string_view>

namespace naru::platform {

/// The mask that is in force now. umask() can only be read by setting it, and setting it to 0
/// even for a moment lets another thread create a file that everyone may read, so the value is
/// taken from the "Umask:" line of /proc/self/status instead (safe from any thread, changes
/// nothing). When that cannot be read the answer is 077: a new file then ends up private rather
/// than readable by others.
[[nodiscard]] mode_t ProcessUmask();

/// The mask in a /proc/<pid>/status text; `fallback` when it holds no well-formed "Umask:" line.
[[nodiscard]] mode_t UmaskFromStatus(std::string_view status, mode_t fallback);

}  // namespace naru::platform
