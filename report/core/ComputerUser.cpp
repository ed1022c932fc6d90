/*
 * Formats the report's user as a display name and pulls a full name out of an account's comment
 * field; each platform file fills a ComputerUser and calls FullNameFromGecos.
 */
#include "report/core/ComputerUser.h"

namespace naru::report {

std::string ComputerUser::Display() const {
  if (fullName.empty() || fullName == login) return login;
  return fullName + " (" + login + ")";
}

// Only the text before the first comma counts; with no comma, find gives npos and the whole field
// is used. Each "&" becomes the login with only an ASCII lowercase first letter raised: "&,room"
// with login "ann" gives "Ann".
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

}  // namespace naru::report
