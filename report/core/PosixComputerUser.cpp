// The user from the password database (getpwuid_r): login and GECOS full name.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "report/core/ComputerUser.h"

namespace naru::report {

ComputerUser CurrentComputerUser() {
  const uid_t uid = ::getuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  // A database with long entries asks for a larger buffer.
  while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1U << 20))
    buffer.resize(buffer.size() * 2);
  if (found == nullptr || found->pw_name == nullptr) return {"uid " + std::to_string(uid), {}};
  ComputerUser user;
  user.login = found->pw_name;
  if (found->pw_gecos != nullptr) user.fullName = FullNameFromGecos(found->pw_gecos, user.login);
  return user;
}

}  // namespace naru::report
