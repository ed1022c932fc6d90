#pragma once
// The row editors of the Calibration Table page as one control for the keyboard: one stop of the
// Tab chain, and the arrow keys to move between its cells.
#include <QKeyEvent>
#include <QLineEdit>
#include <optional>

#include "pages/core/CalibrationTableModel.h"

namespace naru::pages {

/// Makes the cells of `rows` one stop of the Tab chain: read-only cells (the header and the point
/// numbers) take no focus; of the others only one takes Tab: `preferred` when it is shown, else
/// the one that had it while still shown, else the first shown. The rest take the focus by a
/// click or an arrow key. Null cells (rows that the page has no room for) are left out.
template <typename Rows>
void KeepOneTabStop(const Rows& rows, const QLineEdit* preferred) {
  const QLineEdit* stop = preferred != nullptr && !preferred->isHidden() ? preferred : nullptr;
  for (const auto& row : rows)
    for (const QLineEdit* cell : row)
      if (stop == nullptr && cell != nullptr && !cell->isReadOnly() && !cell->isHidden() &&
          cell->focusPolicy() == Qt::StrongFocus)
        stop = cell;
  for (const auto& row : rows)
    for (const QLineEdit* cell : row)
      if (stop == nullptr && cell != nullptr && !cell->isReadOnly() && !cell->isHidden()) stop = cell;
  for (const auto& row : rows)
    for (QLineEdit* cell : row)
      if (cell != nullptr)
        cell->setFocusPolicy(cell->isReadOnly() ? Qt::NoFocus : cell == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

/// The move that an arrow key pressed in `cell` asks for: up and down always; left and right
/// while the whole value is selected (as it is when the cursor arrives in a cell) or from the
/// start or the end of the text, so that they still move the cursor inside a value being typed.
/// Nothing for any other key.
[[nodiscard]] inline std::optional<CellMove> ArrowMove(const QKeyEvent& key, const QLineEdit& cell) {
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return std::nullopt;
  const bool whole = cell.hasSelectedText() && cell.selectedText() == cell.text();
  const bool atStart = whole || (!cell.hasSelectedText() && cell.cursorPosition() == 0);
  const bool atEnd = whole || (!cell.hasSelectedText() && cell.cursorPosition() == cell.text().size());
  switch (key.key()) {
    case Qt::Key_Up: return CellMove::Up;
    case Qt::Key_Down: return CellMove::Down;
    case Qt::Key_Left: return atStart ? std::optional(CellMove::Left) : std::nullopt;
    case Qt::Key_Right: return atEnd ? std::optional(CellMove::Right) : std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace naru::pages
