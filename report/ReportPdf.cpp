#include "report/ReportPdf.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <span>
#include <vector>

#include "link/platform/AtomicFile.h"
#include "report/PageFlow.h"
#include "report/ReportChart.h"

namespace naru::report {
namespace {

constexpr int kResolutionDpi = 600;
constexpr double kTextPoints = 9.5;
constexpr double kChartHeightMm = 95;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

/// A table of text cells: a shaded header row, which is repeated at the top of every page the
/// table goes on to, and rows whose height follows their tallest cell.
class TableDrawer {
 public:
  TableDrawer(PageFlow& flow, std::vector<double> fractions, QStringList header)
      : flow_(flow), header_(std::move(header)), font_(ReportFont(kTextPoints)), bold_(ReportFont(kTextPoints, true)) {
    double x = flow.Left();
    for (const double fraction : fractions) {
      columns_.push_back({x, flow.Width() * fraction});
      x += flow.Width() * fraction;
    }
  }

  /// The height of the header and `rows` on one page.
  [[nodiscard]] double Height(const std::vector<QStringList>& rows) const {
    double height = RowHeight(bold_, header_);
    for (const QStringList& row : rows) height += RowHeight(font_, row);
    return height;
  }

  void Row(const QStringList& cells) {
    const double height = RowHeight(font_, cells);
    if (!headerDrawn_ || !flow_.Fits(height)) {
      // The header goes above the first row and above the first row on each further page.
      flow_.KeepTogether(RowHeight(bold_, header_) + height);
      Draw(bold_, header_, true);
      headerDrawn_ = true;
    }
    Draw(font_, cells, false);
  }

 private:
  struct Column {
    double left;
    double width;
  };

  [[nodiscard]] double Pad() const { return flow_.Mm(1.2); }

  double RowHeight(const QFont& font, const QStringList& cells) const {
    double height = 0;
    for (qsizetype i = 0; i < cells.size() && i < qsizetype(columns_.size()); ++i)
      height = std::max(height, flow_.TextHeight(font, cells[i], columns_[std::size_t(i)].width - 2 * Pad()));
    return height + 2 * Pad();
  }

  void Draw(const QFont& font, const QStringList& cells, bool shaded) {
    const double height = RowHeight(font, cells);
    const double top = flow_.Take(height);
    if (QPainter* painter = flow_.painter()) {
      const QRectF row(flow_.Left(), top, flow_.Width(), height);
      if (shaded) painter->fillRect(row, QColor(224, 224, 224));
      painter->setPen(QPen(QColor(160, 160, 160), flow_.Mm(0.15)));
      painter->drawLine(row.bottomLeft(), row.bottomRight());
    }
    for (qsizetype i = 0; i < cells.size() && i < qsizetype(columns_.size()); ++i) {
      const Column& column = columns_[std::size_t(i)];
      flow_.DrawText(QPointF(column.left + Pad(), top + Pad()), font, cells[i], column.width - 2 * Pad());
    }
  }

  PageFlow& flow_;
  QStringList header_;
  QFont font_;
  QFont bold_;
  std::vector<Column> columns_;
  bool headerDrawn_ = false;
};

/// A section's heading, kept on one page with the first `keepWith` (device units) of what it
/// introduces, or with 15 mm of it when that is not given.
void Heading(PageFlow& flow, const QString& text, double keepWith = -1) {
  if (keepWith < 0) keepWith = flow.Mm(15);
  const QFont font = ReportFont(12, true);
  const double height = flow.TextHeight(font, text, flow.Width()) + flow.Mm(2);
  flow.Space(flow.Mm(6));
  flow.KeepTogether(height + std::min(keepWith, flow.PageHeight() - height));
  const double top = flow.Take(height);
  flow.DrawText(QPointF(flow.Left(), top), font, text, flow.Width());
}

void Title(PageFlow& flow, const ReportContent& content) {
  const QFont title = ReportFont(20, true);
  const QString text = QStringLiteral("Installation report");
  flow.DrawText(QPointF(flow.Left(), flow.Take(flow.TextHeight(title, text, flow.Width()))), title, text, flow.Width());
  const QFont subtitle = ReportFont(10);
  const QString sub = QStringLiteral("NARU capacitive fuel level sensor");
  flow.DrawText(QPointF(flow.Left(), flow.Take(flow.TextHeight(subtitle, sub, flow.Width()))), subtitle, sub,
                flow.Width());
  flow.Space(flow.Mm(4));
  TableDrawer table(flow, {0.35, 0.65}, {QStringLiteral("Report"), QString()});
  table.Row({QStringLiteral("Date"), Text(content.date)});
  table.Row({QStringLiteral("Computer user"), Text(content.user)});
}

void Identity(PageFlow& flow, const ReportContent& content) {
  Heading(flow, QStringLiteral("Sensor"));
  TableDrawer table(flow, {0.35, 0.65}, {QStringLiteral("Item"), QStringLiteral("Value")});
  for (const ReportRow& row : content.identity) table.Row({Text(row.label), Text(row.value)});
}

void Settings(PageFlow& flow, const ReportContent& content) {
  Heading(flow, QStringLiteral("Settings"));
  // The unit in a column of its own, so that text readers keep it apart from a short value.
  TableDrawer table(flow, {0.5, 0.35, 0.15},
                    {QStringLiteral("Setting"), QStringLiteral("Value"), QStringLiteral("Unit")});
  for (const ReportRow& row : content.settings)
    table.Row(
        {Text(row.label), Text(row.mark.empty() ? row.value : row.value + " (" + row.mark + ")"), Text(row.unit)});
}

void Calibration(PageFlow& flow, const ReportContent& content) {
  QString title = content.table.size() == 1 ? QStringLiteral("Calibration table (1 point)")
                                            : QStringLiteral("Calibration table (%1 points)").arg(content.table.size());
  if (!content.tableMark.empty()) title += QStringLiteral(" (%1)").arg(Text(content.tableMark));
  if (content.table.empty()) {
    Heading(flow, title);
    const QFont font = ReportFont(kTextPoints);
    const QString text = QStringLiteral("The table holds no points.");
    flow.DrawText(QPointF(flow.Left(), flow.Take(flow.TextHeight(font, text, flow.Width()))), font, text, flow.Width());
    return;
  }
  // Two points side by side on a row: the first half of the table on the left, the second on
  // the right, so that a full table and its chart share a page.
  const QString number = QStringLiteral("No"), liters = QStringLiteral("Volume (litres)"),
                level = QStringLiteral("Level (0-4095)");
  TableDrawer table(flow, {0.08, 0.21, 0.21, 0.08, 0.21, 0.21}, {number, liters, level, number, liters, level});
  const std::size_t half = (content.table.size() + 1) / 2;
  std::vector<QStringList> rows(half);
  for (std::size_t point = 0; point < content.table.size(); ++point)
    rows[point % half] << QString::number(point + 1) << QString::number(content.table[point].liters)
                       << QString::number(content.table[point].data);
  // The whole table on one page when it fits on one.
  Heading(flow, title, table.Height(rows));
  for (const QStringList& row : rows) table.Row(row);

  const double height = std::min(flow.Mm(kChartHeightMm), flow.PageHeight() / 2);
  Heading(flow, QStringLiteral("Calibration curve"), height);
  const double top = flow.Take(height);
  if (QPainter* painter = flow.painter())
    DrawCalibrationChart(*painter, QRectF(flow.Left(), top, flow.Width(), height), content.table, flow.Mm(1));
}

void Note(PageFlow& flow, const ReportContent& content) {
  Heading(flow, QStringLiteral("Technician's note"));
  const QFont font = ReportFont(kTextPoints);
  const QString note = content.note.empty() ? QStringLiteral("(none)") : Text(content.note);
  // Line by line, so that a long note goes on over as many pages as it needs.
  const auto layout = flow.LayOut(font, note, flow.Width());
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const double top = flow.Take(line.height());
    if (QPainter* painter = flow.painter()) {
      painter->setPen(Qt::black);
      line.draw(painter, QPointF(flow.Left(), top - line.y()));
    }
  }
}

/// Lays the whole report out on `writer`; paints when `painter` is given. Returns the pages.
int LayOutReport(QPdfWriter& writer, QPainter* painter, int totalPages, const ReportContent& content) {
  PageFlow flow(writer, painter, totalPages);
  Title(flow, content);
  Identity(flow, content);
  Settings(flow, content);
  Calibration(flow, content);
  Note(flow, content);
  flow.Finish();
  return flow.pages();
}

void SetUpWriter(QPdfWriter& writer) {
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(kResolutionDpi);
  writer.setTitle(QStringLiteral("Installation report"));
  writer.setCreator(QStringLiteral("NARU configurator"));
}

}  // namespace

ReportPdf RenderReportPdf(const ReportContent& content) {
  ReportPdf pdf;
  // A first pass measures only, so that every footer can say how many pages there are.
  QBuffer scratch;
  scratch.open(QIODevice::WriteOnly);
  QPdfWriter measuring(&scratch);
  SetUpWriter(measuring);
  const int total = LayOutReport(measuring, nullptr, 0, content);

  QBuffer buffer(&pdf.bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    SetUpWriter(writer);
    QPainter painter(&writer);
    pdf.pages = LayOutReport(writer, &painter, total, content);
    painter.end();
  }
  return pdf;
}

bool WriteReportPdf(const std::string& path, const ReportContent& content, int& pages, std::string& error) {
  const ReportPdf pdf = RenderReportPdf(content);
  if (pdf.bytes.isEmpty()) {
    error = "the PDF could not be made";
    return false;
  }
  pages = pdf.pages;
  const auto* data = reinterpret_cast<const std::uint8_t*>(pdf.bytes.constData());
  return platform::WriteFileAtomically(path, std::span(data, std::size_t(pdf.bytes.size())), error);
}

}  // namespace naru::report
