#pragma once
// The History page. Its list and report come with the history work; until then it is an empty
// page that keeps the page contract.
#include "link/Records.h"
#include "pages/SensorPage.h"

namespace naru::pages {

class CHistoryPage final : public CSensorPage {
 public:
  CHistoryPage(SensorRecords& records, QWidget* parent = nullptr)
      : CSensorPage(QStringLiteral("History"), parent), records_(records) {}

  void OnSetActive() override {}
  void OnOK() override {}

 private:
  [[maybe_unused]] SensorRecords& records_;
};

}  // namespace naru::pages
