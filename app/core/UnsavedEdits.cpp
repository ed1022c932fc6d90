/*
 * Tracks unsaved edits for the form and the table with two counters each. Edited advances the edit
 * counter, while Clean, and Saved after Begin, advance the saved counter; Unsaved compares the
 * two.
 */
#include "app/core/UnsavedEdits.h"

#include <algorithm>

namespace naru::app {

void UnsavedEdits::Edited(unsigned parts) noexcept {
  if ((parts & kForm) != 0) ++form_.edited;
  if ((parts & kTable) != 0) ++table_.edited;
}

void UnsavedEdits::Clean(unsigned parts) noexcept {
  if ((parts & kForm) != 0) form_.saved = form_.edited;
  if ((parts & kTable) != 0) table_.saved = table_.edited;
}

UnsavedEdits::Mark UnsavedEdits::Begin(unsigned parts) const noexcept {
  return Mark{parts, form_.edited, table_.edited};
}

void UnsavedEdits::Saved(const Mark& mark) noexcept {
  // A part cleaned since the save began (a load, a file) stays at least as clean.
  if ((mark.parts & kForm) != 0) form_.saved = std::max(form_.saved, mark.form);
  if ((mark.parts & kTable) != 0) table_.saved = std::max(table_.saved, mark.table);
}

bool UnsavedEdits::Unsaved(unsigned parts) const noexcept {
  return ((parts & kForm) != 0 && form_.edited != form_.saved) ||
         ((parts & kTable) != 0 && table_.edited != table_.saved);
}

}  // namespace naru::app
