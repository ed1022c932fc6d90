// How long the window's thread stalls on the Output page's trend chart with a full day of
// readings behind it (43,200 per series, one every 2 s), while readings arrive (and are
// recorded), while the chart is scrolled back over the day, and while the series is switched.
// A 1 ms timer ticks on the window's thread; the longest gap between two ticks is the longest time
// the thread could not handle an event, the chart's painting included.
//
//   naru-bench-trend-stall [steps per scenario, default 300]
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "pages/PlotWidget.h"
#include "pages/SensorOutputPage.h"
#include "pages/core/ReadingRecorder.h"
#include "pages/core/TrendReading.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using naru::pages::CSensorOutputPage;

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// Counts the chart's paint events, to show that the stalls include its painting.
class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
  long paints = 0;
};

struct Figures {
  double longestStallMs = 0;  ///< the longest gap between two ticks of the 1 ms timer
  /// Gaps over 16 ms: on a busy machine the longest one may be another process's doing, their
  /// number tells a chart that stalls again and again from one that was pre-empted once.
  int stallsOver16Ms = 0;
  double longestStepMs = 0;  ///< the longest step itself, without the painting that follows it
  double meanStepMs = 0;
};

/// Runs `step(0..steps-1)` from a timer every `periodMs` on the window's thread, with the event
/// loop (and so the chart's painting) running in between.
Figures Measure(int steps, int periodMs, const std::function<void(int)>& step) {
  Figures figures;
  QEventLoop loop;
  SteadyClock::time_point lastTick = SteadyClock::now();
  SteadyClock::duration longest{};
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = SteadyClock::now();
    longest = std::max(longest, now - lastTick);
    if (now - lastTick > std::chrono::milliseconds(16)) ++figures.stallsOver16Ms;
    lastTick = now;
  });
  int done = 0;
  SteadyClock::duration total{};
  SteadyClock::duration longestStep{};
  QTimer stepper;
  stepper.setTimerType(Qt::PreciseTimer);
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (done == steps) {
      loop.quit();
      return;
    }
    const auto start = SteadyClock::now();
    step(done++);
    const auto took = SteadyClock::now() - start;
    total += took;
    longestStep = std::max(longestStep, took);
  });
  // A moment to settle before the ticks count: the first paint of a freshly shown chart.
  QTimer::singleShot(200, [&] {
    lastTick = SteadyClock::now();
    ticker.start(1);
    stepper.start(periodMs);
  });
  loop.exec();
  figures.longestStallMs = Ms(longest);
  figures.longestStepMs = Ms(longestStep);
  figures.meanStepMs = steps > 0 ? Ms(total) / steps : 0;
  return figures;
}

void Print(const char* name, const Figures& f, long paints) {
  std::printf("%-36s longest stall %6.2f ms (%d over 16 ms); step mean %6.3f ms, longest %6.2f ms; %ld chart paints\n",
              name, f.longestStallMs, f.stallsOver16Ms, f.meanStepMs, f.longestStepMs, paints);
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);

  naru::SensorRecords records;
  naru::test::ScriptedFileDialogs files;
  const naru::test::TempDir dir("naru-trend-bench");
  auto page = std::make_unique<CSensorOutputPage>(records, files);
  page->resize(page->minimumSize());
  page->show();

  // A day of readings: a slow level wave with noise, the other quantities following it.
  using namespace std::chrono_literals;
  const auto start = CSensorOutputPage::Clock::now() - 24h;
  naru::RecordData reading{};
  auto fill = [&](int i) {
    const int wave = (i * 7) % 4096;
    reading.working.level = static_cast<std::uint16_t>(wave ^ (i & 3));
    reading.working.volumeTenths = static_cast<std::uint16_t>(wave * 3);
    reading.working.temperature = static_cast<std::uint16_t>(20 + (i / 900) % 15);
    reading.working.oscFrequency = 30000u + static_cast<std::uint32_t>(wave);
    page->AddReading(reading, start + i * 2s);
  };
  const int kDay = 43200;
  const auto fillStart = SteadyClock::now();
  for (int i = 0; i < kDay; ++i) fill(i);  // the chart out of view: only the store takes them
  std::printf("filled %zu readings per series in %.1f ms\n", page->trend().size(), Ms(SteadyClock::now() - fillStart));

  auto* toggle = qobject_cast<QCheckBox*>(page->Control(naru::pages::IDC_TREND_TOGGLE));
  auto* scroll = qobject_cast<QScrollBar*>(page->Control(naru::pages::IDC_TREND_SCROLL));
  auto* quantity = qobject_cast<QComboBox*>(page->Control(naru::pages::IDC_TREND_QUANTITY));
  auto* live = qobject_cast<QPushButton*>(page->Control(naru::pages::IDC_TREND_LIVE));
  PaintCounter paintCounter;
  auto* chart = dynamic_cast<naru::pages::PlotWidget*>(page->Control(naru::pages::IDC_TREND_CHART));
  if (chart == nullptr) {
    std::fprintf(stderr, "no trend chart\n");
    return 1;
  }
  chart->Canvas()->installEventFilter(&paintCounter);
  const auto showStart = SteadyClock::now();
  toggle->click();
  std::printf("chart shown with a full day behind it in %.2f ms (before painting)\n",
              Ms(SteadyClock::now() - showStart));

  files.nextSave = QString::fromStdString(dir / "day.csv");
  qobject_cast<QPushButton*>(page->Control(naru::pages::IDC_RECORD))->click();
  if (!page->recorder().IsOpen()) {
    std::fprintf(stderr, "the recording did not start\n");
    return 1;
  }

  std::printf("%d steps per scenario, one every 20 ms; history %zu per series (capacity %zu)\n", steps,
              page->trend().size(), page->trend().capacity());
  double worst = 0;
  auto run = [&](const char* name, const std::function<void(int)>& step) {
    paintCounter.paints = 0;
    const Figures f = Measure(steps, 20, step);
    Print(name, f, paintCounter.paints);
    worst = std::max(worst, f.longestStallMs);
  };
  run("nothing (the machine's noise floor)", [](int) {});
  run("readings arrive (and are recorded)", [&](int i) { fill(kDay + i); });
  run("scrolling back over the day", [&](int i) {
    // Back in jumps of a twentieth of the day, then forth again, the whole range over and over.
    const int position = (i * (scroll->maximum() - scroll->minimum()) / 20) % (scroll->maximum() + 1);
    scroll->setValue(scroll->maximum() - position);
  });
  live->click();
  run("switching the series", [&](int i) { quantity->setCurrentIndex((i + 1) % naru::pages::kTrendQuantities); });
  run("readings while scrolled back", [&](int i) {
    if (i == 0) scroll->setValue(scroll->minimum());
    fill(kDay + steps + i);
  });
  // The same work with the chart painted inside the step: the step's time is then the whole cost
  // of a reading, painting included, whatever else the machine is doing between the ticks.
  live->click();
  run("readings, each painted at once", [&](int i) {
    fill(kDay + 2 * steps + i);
    chart->RedrawNow();
  });
  run("scrolling back, each painted at once", [&](int i) {
    const int position = (i * (scroll->maximum() - scroll->minimum()) / 20) % (scroll->maximum() + 1);
    scroll->setValue(scroll->maximum() - position);
    chart->RedrawNow();
  });
  // The recording's own cost on the window's thread: one short line handed to the system.
  {
    naru::pages::ReadingRecorder recorder;
    std::string error;
    if (!recorder.Open(dir / "lines.csv", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const naru::pages::Reading line = naru::pages::ReadingFromRecords(reading);
    SteadyClock::duration total{};
    SteadyClock::duration longestLine{};
    const int lines = 10000;
    for (int i = 0; i < lines; ++i) {
      const auto lineStart = SteadyClock::now();
      if (!recorder.Record(line, CSensorOutputPage::Clock::now(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      const auto took = SteadyClock::now() - lineStart;
      total += took;
      longestLine = std::max(longestLine, took);
    }
    std::printf("recording one line: mean %.1f us, longest %.1f us over %d lines (to %s)\n", Ms(total) * 1000 / lines,
                Ms(longestLine) * 1000, lines, dir.path().c_str());
  }
  std::printf("recorded %llu lines\n", static_cast<unsigned long long>(page->recorder().lines()));
  std::printf("longest stall over all scenarios: %.2f ms (target: none over 16 ms)\n", worst);
  std::fflush(stdout);
  page.reset();
  return 0;
}
