// The user on Windows: the account name of the process's token and, where the account has one,
// its full name (a domain's or the local account database's).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h: the account calls.
#define SECURITY_WIN32
#include <secext.h>

#include <iterator>
#include <vector>

#include "link/platform/WideText.h"
#include "report/core/ComputerUser.h"

namespace naru::report {

ComputerUser CurrentComputerUser() {
  ComputerUser user;
  wchar_t name[256 + 1];
  DWORD length = static_cast<DWORD>(std::size(name));
  if (::GetUserNameW(name, &length) && length > 0) user.login = Utf8FromWide(std::wstring_view(name, length - 1));
  if (user.login.empty()) user.login = "unknown user";
  ULONG size = 0;
  ::GetUserNameExW(NameDisplay, nullptr, &size);
  if (size > 0) {
    std::vector<wchar_t> display(size + 1U);
    if (::GetUserNameExW(NameDisplay, display.data(), &size) && size > 0)
      user.fullName = Utf8FromWide(std::wstring_view(display.data(), size));
  }
  return user;
}

}  // namespace naru::report
