#pragma once
// Content flowing down A4 pages: a cursor that moves to a new page when a piece does not fit, and
// "Page i of n" under every page. A flow without a painter only measures, which tells the page
// count that the footers of the painted flow need.
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace naru::report {

class PageFlow {
 public:
  /// Lays out on `device` (its resolution gives the units); paints with `painter` when given,
  /// which must be active on `device`. `totalPages` is what the footers say (0: measuring).
  PageFlow(QPagedPaintDevice& device, QPainter* painter, int totalPages);

  /// Device units in a millimetre.
  [[nodiscard]] double Mm(double millimetres) const { return millimetres * unitsPerMm_; }
  [[nodiscard]] double Left() const { return content_.left(); }
  [[nodiscard]] double Width() const { return content_.width(); }
  /// The height that the content of one page may take.
  [[nodiscard]] double PageHeight() const { return content_.height(); }
  [[nodiscard]] double Cursor() const { return cursor_; }

  /// Reserves `height` below the cursor, on a new page when it does not fit on this one (a
  /// piece taller than a page starts a page of its own and is cut at its foot). Returns its top.
  double Take(double height);
  /// Starts a new page unless `height` fits below the cursor or the page is still empty: what
  /// belongs together (a heading and the first lines below it) is not split.
  void KeepTogether(double height);
  /// True when `height` fits below the cursor on this page.
  [[nodiscard]] bool Fits(double height) const;
  /// Empty space below the cursor; none at the top of a page.
  void Space(double height);
  /// Ends this page and goes on at the top of the next.
  void NewPage();
  /// Ends the last page.
  void Finish();

  [[nodiscard]] int pages() const { return page_; }
  /// Null while measuring.
  [[nodiscard]] QPainter* painter() const { return painter_; }
  [[nodiscard]] QPagedPaintDevice& device() const { return device_; }

  /// `text` in `font` broken into lines of at most `width`: at word boundaries, or anywhere in
  /// a word longer than the width; "\n" starts a new line. The lines run down from 0.
  [[nodiscard]] std::unique_ptr<QTextLayout> LayOut(const QFont& font, const QString& text, double width,
                                                    Qt::Alignment alignment = Qt::AlignLeft) const;
  /// The height of `text` laid out as LayOut does.
  [[nodiscard]] double TextHeight(const QFont& font, const QString& text, double width) const;
  /// Draws `text` laid out as LayOut does with its top left corner at `topLeft`.
  void DrawText(QPointF topLeft, const QFont& font, const QString& text, double width,
                Qt::Alignment alignment = Qt::AlignLeft) const;

 private:
  void DrawFooter() const;

  QPagedPaintDevice& device_;
  QPainter* painter_;
  int totalPages_;
  double unitsPerMm_;
  QRectF content_;
  double cursor_;
  bool pageEmpty_ = true;
  int page_ = 1;
};

/// The report's font at `points`, plain or bold.
[[nodiscard]] QFont ReportFont(double points, bool bold = false);

}  // namespace naru::report
