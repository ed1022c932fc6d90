#include "link/Operations.h"

#include "link/Codes.h"

namespace naru {

// Every write step is preceded by an authorization (FMT_AUTHORIZE), which sends the password.
const OperationDesc OperationTable[kOperationCount] = {
    {"Init data",
     {FMT_GET_SERIAL_ID, FMT_GET_FW_DATE, FMT_GET_FW_TIME, FMT_GET_FW_VERSION, FMT_GET_BOOT_VERSION,
      FMT_GET_HW_VERSION},
     6,
     DIR_READ},
    {"Load profile from device",
     {FMT_GET_SERIAL_ID, FMT_GET_DEVICE_CONFIG, FMT_GET_TRANSMISSION_CONFIG, FMT_GET_OUTPUT_CONFIG, FMT_GET_SENSOR_TYPE,
      FMT_GET_FW_DATE, FMT_GET_FW_TIME, FMT_GET_FW_VERSION, FMT_GET_FILTER_TIME, FMT_GET_CALIB_TABLE, FMT_GET_PASSWORD,
      FMT_GET_PREFIX_POSTFIX},
     12,
     DIR_READ},
    // The line speed goes last: once the sensor takes it, it no longer hears the present speed.
    {"Save profile to device",
     {FMT_AUTHORIZE, FMT_SET_OUTPUT_CONFIG,     FMT_AUTHORIZE, FMT_SET_ADDRESS,
      FMT_AUTHORIZE, FMT_SET_DEVICE_EXTRA,      FMT_AUTHORIZE, FMT_SET_FILTER_TIME,
      FMT_AUTHORIZE, FMT_SET_CALIB_TABLE,       FMT_AUTHORIZE, FMT_SET_MESSAGE_INTERVAL,
      FMT_AUTHORIZE, FMT_SET_TRANSMISSION_MODE, FMT_AUTHORIZE, FMT_SET_PREFIX_POSTFIX,
      FMT_AUTHORIZE, FMT_SET_AUTOCALIB,         FMT_AUTHORIZE, FMT_SET_BAUD_RATE},
     20,
     DIR_WRITE},
    {"Save new password to device", {FMT_AUTHORIZE, FMT_SET_NEW_PASSWORD}, 2, DIR_WRITE},
    {"Set empty", {FMT_AUTHORIZE, FMT_SET_EMPTY}, 2, DIR_WRITE},
    {"Set full", {FMT_AUTHORIZE, FMT_SET_FULL}, 2, DIR_WRITE},
    {"Load working parameters", {FMT_GET_WORKING_PARAMETERS}, 1, DIR_READ},
    // The save above without its line-speed step.
    {"Save profile to device",
     {FMT_AUTHORIZE, FMT_SET_OUTPUT_CONFIG, FMT_AUTHORIZE, FMT_SET_ADDRESS, FMT_AUTHORIZE, FMT_SET_DEVICE_EXTRA,
      FMT_AUTHORIZE, FMT_SET_FILTER_TIME, FMT_AUTHORIZE, FMT_SET_CALIB_TABLE, FMT_AUTHORIZE, FMT_SET_MESSAGE_INTERVAL,
      FMT_AUTHORIZE, FMT_SET_TRANSMISSION_MODE, FMT_AUTHORIZE, FMT_SET_PREFIX_POSTFIX, FMT_AUTHORIZE,
      FMT_SET_AUTOCALIB},
     18,
     DIR_WRITE},
    {"Factory reset", {FMT_AUTHORIZE, FMT_FACTORY_RESET}, 2, DIR_WRITE},
};

}  // namespace naru
