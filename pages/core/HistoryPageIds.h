#pragma once
// Control ids of the History page (each control's objectName is its id).

namespace naru::pages {

enum HistoryPageControl : int {
  IDC_HISTORY_VIEW = 1083,  ///< the read-only report
};

}  // namespace naru::pages
