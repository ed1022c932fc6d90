#pragma once
// Control ids of the firmware update dialog (each control's objectName is its id).

namespace naru {

enum UpdateFirmwareControl : int {
  IDC_FW_PATH = 1075,
  IDC_FW_BROWSE = 1001,
  IDC_FW_LOG = 1115,
  IDC_FW_ERASE_PAGES = 1077,
  IDC_FW_ERASE_GLOBAL = 1078,
  IDC_FW_PROGRESS = 1044,
  IDC_FW_PROGRAM = 1076,
  IDC_FW_RECOVER = 1079,       ///< "The sensor does not answer? Recover a sensor in its bootloader"
  IDC_FW_RECOVER_PORT = 1080,  ///< the port to recover on: "All ports", then the ports present
};

}  // namespace naru
