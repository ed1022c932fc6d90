#pragma once
// Lists laid out in dialog units are as wide as the form gives them; a longer entry would be cut
// off in the closed box. These make the box fit its longest entry.
class QComboBox;
class QLabel;

namespace naru::gui {

/// The width the closed box of `list` needs to show its longest entry in full: the text in the
/// list's font plus the frame, margins and arrow that its style draws around it.
[[nodiscard]] int WidthForLongestEntry(const QComboBox& list);

/// Widens `list` to its longest entry, keeping its right edge, when it is narrower. Its caption,
/// left of it on the same row, gives up the room: it ends `gap` pixels before the list and wraps
/// its words onto as many lines as it needs, centred on the list.
void FitToLongestEntry(QComboBox& list, QLabel& caption, int gap);

}  // namespace naru::gui
