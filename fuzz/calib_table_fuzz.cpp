// Fuzzes the calibration table file loader and the page's table model: the input's first part is
// a calibration table file of any length, the rest a list of edits, adds, deletes and scrolls.
// After every step the table must stay within its 30 slots and the view within the table. The
// file lives in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/MemoryFile.h"
#include "pages/core/CalibrationFile.h"
#include "pages/core/CalibrationTableModel.h"

namespace {

using namespace naru;
using namespace naru::pages;

using naru::fuzz::Check;

void CheckView(CalibrationTableModel& model, const CalibTable& table) {
  Check(model.rowCount() >= 0 && model.rowCount() <= MAX_CALIB_POINTS);
  Check(table.pointCount == model.rowCount());
  const ScrollBarState bar = model.ShowScrollBar();
  Check(model.scrollOffset() >= 0 && model.scrollOffset() <= model.MaxScrollOffset());
  Check(bar.visible == (model.rowCount() > model.lastEditorRow()));
  int shown = 0;
  for (const EditorRowText& row : model.Rows(table)) {
    if (!row.visible) continue;
    ++shown;
    Check(std::stoi(row.number) == model.scrollOffset() + shown);
  }
  Check(shown == std::min(model.rowCount() - model.scrollOffset(), model.lastEditorRow()));
  if (const auto plot = CalibrationChart(table)) {
    Check(plot->points.size() == static_cast<std::size_t>(table.pointCount));
    Check(plot->xMin <= plot->xMax && plot->yMin <= plot->yMax);
  } else {
    Check(table.pointCount < 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t fileSize = std::min<std::size_t>(data[0], size - 1);
  const int lastEditorRow = data[1] % EDITOR_ROWS;
  data += 2;
  size -= 2;

  CalibTable table{};
  static fuzz::MemoryFile file("naru-kctf-fuzz");
  file.Set({reinterpret_cast<const char*>(data), std::min(fileSize, size)});
  std::size_t count = 0;
  if (LoadCalibTableFile(file.Path(), table, &count) == CalibFileResult::Done)
    Check(count == std::min({fileSize, size, kCalibTableFileSize}));
  data += std::min(fileSize, size);
  size -= std::min(fileSize, size);

  CalibrationTableModel model(lastEditorRow);
  model.Reload(table);
  CheckView(model, table);
  while (size >= 3) {
    const std::uint8_t op = data[0], a = data[1], b = data[2];
    data += 3;
    size -= 3;
    switch (op % 6) {
      case 0: model.OnAddRow(table); break;
      case 1: model.OnDeleteRow(table); break;
      case 2: {
        // Texts of up to a few bytes from the input, so signs, blanks and long numbers come up.
        const std::size_t n = std::min<std::size_t>(b % 8, size);
        const std::string liters(reinterpret_cast<const char*>(data), n / 2);
        const std::string value(reinterpret_cast<const char*>(data) + n / 2, n - n / 2);
        data += n;
        size -= n;
        model.OnRowEdited(table, 90 + a % 80, liters, value);
        break;
      }
      case 3: model.OnTableScroll(static_cast<ScrollCode>(a % 10), static_cast<int>(b) - 100); break;
      case 4: model.Store(table); break;
      case 5: model.Reload(table); break;
    }
    CheckView(model, table);
  }
  return 0;
}
