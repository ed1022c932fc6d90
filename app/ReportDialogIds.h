#pragma once
// Control ids of the installation report's note dialog (each control's objectName is its id).

namespace naru::app {

enum ReportNoteControl : int {
  IDC_REPORT_NOTE_OK = 1,
  IDC_REPORT_NOTE_CANCEL = 2,
  IDC_REPORT_NOTE = 1001,  ///< the technician's note, several lines
};

}  // namespace naru::app
