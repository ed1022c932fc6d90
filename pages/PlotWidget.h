#pragma once
// A chart of lines and markers on two axes, for the pages' charts. The drawing library stays behind
// this class: a page says what to show, never how the library does it.
#include <QColor>
#include <QPen>
#include <QPointF>
#include <QWidget>
#include <memory>
#include <vector>

namespace naru::pages {

/// Points joined by one unbroken stroke.
using PlotRun = std::vector<QPointF>;

class PlotWidget final : public QWidget {
 public:
  enum class Axis { X, Y };
  /// How a line's points come: rising in x (a time series: drawn fastest, at any length), or in
  /// any order (drawn from point to point as given, like a table's curve).
  enum class Order { AscendingX, AsGiven };
  enum class Marker { Triangle };
  struct Range {
    double low = 0;
    double high = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };
  struct Tick {
    double value = 0;
    QString label;
  };

  explicit PlotWidget(QWidget* parent = nullptr);
  ~PlotWidget() override;

  /// The x axis shows clock times: its values are milliseconds since the epoch, labelled in local
  /// time with `format` (QDateTime's), about `ticks` labels across.
  void SetTimeAxis(const QString& format, int ticks);
  void SetAxisTitle(Axis axis, const QString& title);
  [[nodiscard]] QString AxisTitle(Axis axis) const;
  /// Ticks on whole numbers only, labelled without decimals.
  void SetWholeNumberTicks(Axis axis);
  /// Ticks at every multiple of `step` (counted from 0, whatever the range), labelled without
  /// decimals: for axes of whole quantities, `step` at least 1.
  void SetTickStep(Axis axis, double step);
  void SetAxisRange(Axis axis, double low, double high);
  /// Widens the axis's range to the nearest round values outside it (steps of 1, 2 or 5 times a
  /// power of ten, about five of them across), so that both ends fall on a tick.
  void RoundAxisRange(Axis axis);
  [[nodiscard]] Range AxisRange(Axis axis) const;
  /// Widens the axis's range so that `pixels` pixels stay free beyond its ends: markers at the
  /// ends of the data then show whole. For the widget's size as it is now.
  void PadAxisRange(Axis axis, double pixels);
  /// The ticks of `axis` and their labels as the last drawing placed them.
  [[nodiscard]] std::vector<Tick> Ticks(Axis axis) const;
  /// Both axes span exactly the points of every series; without points they stay as they were.
  void ZoomToData();

  /// A new series, drawn over the ones added before it. Returns its number, counted from 0.
  int AddLine(const QPen& pen, Order order);
  /// A new series of unjoined markers, drawn over the ones added before it.
  int AddMarkers(Marker shape, double size, const QColor& colour);
  void SetPen(int series, const QPen& pen);
  [[nodiscard]] QPen Pen(int series) const;
  /// Replaces the points of `series`; each run is drawn as one stroke, unjoined to the next. The
  /// runs of an AscendingX line must follow one another in x.
  void SetRuns(int series, const std::vector<PlotRun>& runs);
  void SetPoints(int series, const PlotRun& points) { SetRuns(series, {points}); }
  /// The points of `series` as held now, in runs (an empty list for no points).
  [[nodiscard]] std::vector<PlotRun> Runs(int series) const;
  [[nodiscard]] int SeriesCount() const;
  /// Removes every series; the axes stay.
  void ClearSeries();

  /// The width inside the axes, in pixels: the most columns a line can use.
  [[nodiscard]] int PlotAreaWidth() const;
  /// Where the point at `value` is drawn, in pixels of Canvas().
  [[nodiscard]] QPointF PixelOf(QPointF value) const;
  /// The size of the markers of a series made by AddMarkers, in pixels.
  [[nodiscard]] double MarkerSize(int series) const;
  /// Draws the changes at the next turn of the event loop; any number of changes made before then
  /// cost one drawing.
  void Redraw();
  /// Draws the changes now, before returning.
  void RedrawNow();
  /// The widget that paints the chart.
  [[nodiscard]] QWidget* Canvas() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Surface;
  struct Series;
  Surface* surface_;
  std::vector<std::unique_ptr<Series>> series_;
};

}  // namespace naru::pages
