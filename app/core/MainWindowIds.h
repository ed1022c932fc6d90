#pragma once
// The main window's menu command ids; its form's control ids come from the settings model.
#include "app/core/SettingsModel.h"
#include "settings/FormControlIds.h"

namespace naru::app {

/// Menu command ids.
enum MenuCommand : int {
  ID_FACTORY_RESET = 32796,
  ID_CHANGE_PASSWORD = 32779,
  ID_LOAD_FROM_SENSOR = 32784,
  ID_LOAD_FROM_FILE = 32785,
  ID_LOAD_DEFAULT = 32786,
  ID_SAVE_TO_SENSOR = 32787,
  ID_SAVE_TO_FILE = 32788,
  ID_UPDATE_FIRMWARE = 32782,
  ID_SET_EMPTY = 32793,
  ID_SET_FULL = 32794,
  ID_EXIT = 32783,
  ID_LANGUAGE_ENGLISH = 32789,
  ID_LANGUAGE_VIETNAMESE = 32790,
  ID_ABOUT = 32791,
  // Beyond the original menu.
  ID_INSTALLATION_REPORT = 32810,
  ID_FORGET_PASSWORD = 32851,
  ID_JOB_LOG = 32852,
};

}  // namespace naru::app
