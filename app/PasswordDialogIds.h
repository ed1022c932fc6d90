#pragma once
// Control ids of the two password dialogs (each edit's objectName is its id).

namespace naru::app {

/// "Authentication": the one masked edit.
enum PasswordRequestControl : int {
  IDC_PASSWORD = 1020,
};

/// "Setting Password": the current and the new password, both masked.
enum ChangePasswordControl : int {
  IDC_CURRENT_PASSWORD = 1085,
  IDC_NEW_PASSWORD = 1001,
};

}  // namespace naru::app
