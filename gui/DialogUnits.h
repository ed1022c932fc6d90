#pragma once
// Dialog units to pixels, from the font's metrics as the dialog templates define them: a
// horizontal unit is a quarter of the average character width, a vertical unit an eighth of the
// character height.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace naru::gui {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (alphabet / 26 + 1) / 2;
    baseY_ = metrics.height();
  }
  [[nodiscard]] int X(int dlu) const { return (dlu * baseX_ + 2) / 4; }
  [[nodiscard]] int Y(int dlu) const { return (dlu * baseY_ + 4) / 8; }
  [[nodiscard]] QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }

 private:
  int baseX_ = 6;
  int baseY_ = 13;
};

/// The font of the window and its pages: a sans-serif 8 point font; the layout follows whatever
/// metrics the font that is found has.
[[nodiscard]] inline QFont DialogFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

}  // namespace naru::gui
