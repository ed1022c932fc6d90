#pragma once
// Control ids of the Output page (each control's objectName is its id). The captions of volume,
// height and voltage have none: no rule refers to them.

namespace naru::pages {

enum OutputPageControl : int {
  IDC_STATIC_OSC_FREQUENCY = 1024,
  IDC_OSC_FREQUENCY = 1016,
  IDC_STATIC_LEVEL_OUTPUT = 1071,
  IDC_LEVEL_OUTPUT = 1012,
  IDC_FUEL_VOLUME = 1017,
  IDC_FUEL_HEIGHT = 1018,
  IDC_VOLTAGE_OUT = 1019,
  IDC_STATIC_TEMPERATURE = 1073,
  IDC_TEMPERATURE = 1014,
  IDC_STATIC_SENSOR_MESSAGE = 1072,
  IDC_ERROR_CODE = 1013,
  IDC_STATIC_SENSOR_TYPE = 1074,
  IDC_STATIC_INTERFACE_TYPE = 1056,  ///< "N/A", "A/F", "RS232" or "RS485"
  IDC_STATIC_ERROR_MESSAGE = 1100,   ///< the message line, red while the error code is not 0
  IDC_LEVEL_BAR = 1044,
  IDC_STATIC_PERCENT = 1045,  ///< the percent label under the bar

  // The trend of the readings and their recording, on a panel that the "Trend" check box lays
  // over the readings.
  IDC_TREND_TOGGLE = 1300,    ///< the "Trend" check box: shows or hides the panel
  IDC_TREND_PANEL = 1301,     ///< the panel
  IDC_TREND_QUANTITY = 1302,  ///< level, volume, temperature or frequency
  IDC_TREND_CHART = 1303,     ///< the chart view
  IDC_TREND_SCROLL = 1304,    ///< scrolls back over the session
  IDC_TREND_LIVE = 1305,      ///< back to following the newest reading
  IDC_RECORD = 1306,          ///< "Record...": asks for a CSV file and records into it
  IDC_RECORD_STOP = 1307,     ///< ends the recording
  IDC_RECORD_STATUS = 1308,   ///< where the recording goes, or why it stopped
};

}  // namespace naru::pages
