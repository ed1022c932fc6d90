// The umask on Windows: there is none. Who may read a file is decided by its folder's access list,
// and the C runtime's permission bits only make a file read-only; nothing is taken away.
#include "link/platform/ProcessUmask.h"

namespace naru::platform {

mode_t ProcessUmask() { return 0; }

}  // namespace naru::platform
