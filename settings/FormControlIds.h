#pragma once
// Control ids of the settings form, the port box and the identity labels. Each control's
// objectName is its id, so the window, the language tables, the report and the tests find the
// same control by the same name.

namespace naru::settings {

/// Controls of the settings form, the port box and the identity labels.
enum MainWindowControl : int {
  // "Sensor Configurations": each field with its caption.
  IDC_STATIC_LEVEL_MIN = 1059,
  IDC_LEVEL_MIN = 1057,
  IDC_STATIC_LEVEL_MAX = 1060,
  IDC_LEVEL_MAX = 1001,
  IDC_STATIC_OUTPUT_TYPE = 1061,
  IDC_OUTPUT_TYPE = 1058,
  IDC_STATIC_FILTER_TIME = 1024,
  IDC_FILTER_TIME = 1003,
  IDC_STATIC_TRANSMISSION_MODE = 1062,
  IDC_TRANSMISSION_MODE = 1026,
  IDC_STATIC_PREFIX = 1063,
  IDC_PREFIX = 1027,
  IDC_STATIC_POSTFIX = 1064,
  IDC_POSTFIX = 1005,
  IDC_STATIC_MESSAGE_INTERVAL = 1065,
  IDC_MESSAGE_INTERVAL = 1007,
  IDC_STATIC_ACTUAL_LENGTH = 1023,
  IDC_ACTUAL_LENGTH = 1008,
  IDC_STATIC_ADDRESS = 1029,
  IDC_ADDRESS = 1010,
  IDC_AUTOCALIB = 1117,

  // "Parameter selection": the group box and its four radio buttons, in index order.
  IDC_STATIC_PARAMETER_SELECTION = 1066,
  IDC_PARAM_UNITS = 1017,
  IDC_PARAM_VOLUME_LITERS = 1018,
  IDC_PARAM_LEVEL_MM = 1019,
  IDC_PARAM_VOLUME_PERCENT = 1020,

  // "Com Port Settings".
  IDC_STATIC_COM_PORT_SETTINGS = 1067,
  IDC_STATIC_COM_PORT = 1068,
  IDC_COM_PORT = 1009,
  IDC_STATIC_BAUD_RATE = 1069,
  IDC_BAUD_RATE = 1086,

  // "Info device": overwritten with the sensor's identity once it is known.
  IDC_STATIC_FW_VERSION = 1054,
  IDC_STATIC_DEVICE_ID = 1055,
  IDC_STATIC_HW_VERSION = 1070,
  IDC_STATIC_BOOT_VERSION = 1056,
};

}  // namespace naru::settings
