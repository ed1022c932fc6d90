/*
 * Makes a combo box wide enough for its longest entry. The width is the widest item text in the
 * list's font, grown by the frame, margins and arrow the style draws. The box then grows leftwards
 * into its caption, which wraps its words.
 */
#include "gui/ListWidth.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace naru::gui {

int WidthForLongestEntry(const QComboBox& list) {
  int text = 0;
  for (int i = 0; i < list.count(); ++i) text = std::max(text, list.fontMetrics().horizontalAdvance(list.itemText(i)));
  QStyleOptionComboBox option;
  option.initFrom(&list);
  option.editable = list.isEditable();
  option.frame = list.hasFrame();
  return list.style()
      ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, list.fontMetrics().height()), &list)
      .width();
}

void FitToLongestEntry(QComboBox& list, QLabel& caption, int gap) {
  const int need = WidthForLongestEntry(list);
  if (need <= list.width()) return;
  QRect box = list.geometry();
  // QRect's right() is the last pixel column inside the box, so right()+1-need leaves the width
  // exactly need while the right edge stays put.
  box.setLeft(box.right() + 1 - need);
  list.setGeometry(box);
  const QRect old = caption.geometry();
  if (old.right() < box.left() - gap) return;
  caption.setWordWrap(true);
  const int width = std::max(1, box.left() - gap - old.left());
  const int height = std::max(old.height(), caption.heightForWidth(width));
  caption.setGeometry(old.left(), box.center().y() - height / 2, width, height);
}

}  // namespace naru::gui
