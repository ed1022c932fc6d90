/*
 * Returns the calling thread's kernel thread id from the gettid system call.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "link/platform/ThreadId.h"

namespace naru::platform {

unsigned CurrentThreadId() noexcept { return static_cast<unsigned>(::syscall(SYS_gettid)); }

}  // namespace naru::platform
