/*
 * Makes the folder with mode 0700, which the process umask can only narrow.
 */
#include <sys/stat.h>

#include "link/platform/PrivateFolder.h"

namespace naru::platform {

bool CreatePrivateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

}  // namespace naru::platform
