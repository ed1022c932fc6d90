/*
 * Moves a vertical cursor down a content rectangle inside fixed margins, with a strip below it for
 * the footer; when a piece does not fit and the page already holds something, NewPage draws the
 * footer and starts the next page. The same calls run without a painter: nothing is drawn and the
 * device gets no new page, but page_ still counts, so a measuring run yields the total that the
 * painted run's footers print. Text is measured and drawn through one layout routine, so heights
 * match what is painted.
 */
#include "report/PageFlow.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace naru::report {
namespace {

constexpr double kMarginMm = 18.0;
constexpr double kFooterMm = 10.0;  ///< from the content's foot to the page number's foot

}  // namespace

QFont ReportFont(double points, bool bold) {
  // DejaVu Sans covers Vietnamese and the rest of Latin; Qt falls back to another font for
  // characters it lacks.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  // Neither ligatures nor kerning: text readers then find "fi" as two letters and every space
  // between words. Vietnamese needs no shaping once its text is composed (NFC).
  font.setStyleStrategy(QFont::PreferNoShaping);
  font.setKerning(false);
  return font;
}

PageFlow::PageFlow(QPagedPaintDevice& device, QPainter* painter, int totalPages)
    : device_(device), painter_(painter), totalPages_(totalPages) {
  // E.g. at 600 dpi about 23.6 device units per millimetre.
  unitsPerMm_ = device.logicalDpiY() / 25.4;
  const double width = device.width();
  const double height = device.height();
  // On a page 297 mm tall this leaves 297 - 36 - 10 = 251 mm of content.
  content_ =
      QRectF(Mm(kMarginMm), Mm(kMarginMm), width - 2 * Mm(kMarginMm), height - 2 * Mm(kMarginMm) - Mm(kFooterMm));
  cursor_ = content_.top();
}

bool PageFlow::Fits(double height) const { return cursor_ + height <= content_.bottom(); }

void PageFlow::KeepTogether(double height) {
  // An empty page never breaks, so a piece taller than a page is placed rather than pushing on
  // through blank pages.
  if (!Fits(height) && !pageEmpty_) NewPage();
}

double PageFlow::Take(double height) {
  KeepTogether(height);
  const double top = cursor_;
  // The cursor may pass the content's foot when the piece is taller than the page; the next Take
  // then starts a new page.
  cursor_ += height;
  pageEmpty_ = false;
  return top;
}

void PageFlow::Space(double height) {
  if (pageEmpty_) return;
  // Clamped to the foot so the cursor never goes below it through spacing alone.
  cursor_ = std::min(cursor_ + height, content_.bottom());
}

void PageFlow::NewPage() {
  DrawFooter();
  if (painter_ != nullptr) device_.newPage();
  ++page_;
  cursor_ = content_.top();
  pageEmpty_ = true;
}

// NewPage draws the footers of earlier pages; this one draws the last page's.
void PageFlow::Finish() { DrawFooter(); }

void PageFlow::DrawFooter() const {
  if (painter_ == nullptr) return;
  const QString text = QStringLiteral("Page %1 of %2").arg(page_).arg(totalPages_);
  const QFont font = ReportFont(8);
  // The footer text's foot sits kFooterMm below the content, on the bottom margin.
  const double top = content_.bottom() + Mm(kFooterMm) - QFontMetricsF(font, &device_).height();
  DrawText(QPointF(content_.left(), top), font, text, content_.width(), Qt::AlignHCenter);
}

std::unique_ptr<QTextLayout> PageFlow::LayOut(const QFont& font, const QString& text, double width,
                                              Qt::Alignment alignment) const {
  QString lines = text.normalized(QString::NormalizationForm_C);
  // A line separator breaks the line inside one paragraph, as "\n" is meant to.
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  auto layout = std::make_unique<QTextLayout>(lines, font, &device_);
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->beginLayout();
  double y = 0;
  // Each line gets the full width and is stacked at the running height, so line i's top is the sum
  // of the heights above it.
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  return layout;
}

double PageFlow::TextHeight(const QFont& font, const QString& text, double width) const {
  const auto layout = LayOut(font, text, width);
  double height = 0;
  for (int i = 0; i < layout->lineCount(); ++i) height += layout->lineAt(i).height();
  // At least one line's height, so empty text still takes a line.
  return std::max(height, QFontMetricsF(font, &device_).height());
}

void PageFlow::DrawText(QPointF topLeft, const QFont& font, const QString& text, double width,
                        Qt::Alignment alignment) const {
  if (painter_ == nullptr) return;
  painter_->setPen(Qt::black);
  LayOut(font, text, width, alignment)->draw(painter_, topLeft);
}

}  // namespace naru::report
