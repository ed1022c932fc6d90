#include "report/core/ComputerUser.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace naru::report {

std::string ComputerUser::Display() const {
  if (fullName.empty() || fullName == login) return login;
  return fullName + " (" + login + ")";
}

std::string FullNameFromGecos(std::string_view gecos, std::string_view login) {
  const std::string_view first = gecos.substr(0, gecos.find(','));
  std::string name;
  for (const char c : first) {
    if (c != '&') {
      name += c;
      continue;
    }
    std::string capitalised(login);
    if (!capitalised.empty() && capitalised[0] >= 'a' && capitalised[0] <= 'z')
      capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
    name += capitalised;
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!name.empty() && blank(name.back())) name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && blank(name[start])) ++start;
  return name.substr(start);
}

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
