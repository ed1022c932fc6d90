#pragma once
// Control ids of the job log view (each control's objectName is its id).

namespace naru::app {

enum JobLogControl : int {
  IDC_JOBLOG_SERIAL = 1201,  ///< the serial number filter (text)
  IDC_JOBLOG_FROM = 1202,    ///< the first day shown (UTC); its lowest date means no start
  IDC_JOBLOG_TO = 1203,      ///< the last day shown (UTC); its lowest date means no end
  IDC_JOBLOG_TABLE = 1204,   ///< the entries, newest first
  IDC_JOBLOG_EMPTY = 1205,   ///< what is shown instead of the table when there is nothing to show
  IDC_JOBLOG_STATUS = 1206,  ///< the number of entries shown, or that they are being read
  IDC_JOBLOG_EXPORT = 1207,  ///< "Export CSV…"
  IDC_JOBLOG_REFRESH = 1208,
  IDC_JOBLOG_CLOSE = 1209,
  IDC_JOBLOG_CHANGES = 1210,  ///< the changes of the entry selected, each with its state on the sensor
};

}  // namespace naru::app
