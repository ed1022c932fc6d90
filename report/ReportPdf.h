#pragma once
// The installation report as a PDF: A4 pages drawn with QPdfWriter and QPainter (Qt Gui only, no
// widgets), its text as real text. Needs a QGuiApplication for the fonts; may run on any thread.
#include <QByteArray>
#include <string>

#include "report/core/ReportContent.h"

namespace naru::report {

struct ReportPdf {
  QByteArray bytes;
  int pages = 0;
};

/// Lays `content` out: a title, the date and user, the identity, the settings table, the
/// calibration table and its chart, the note; "Page i of n" under each page. Long content goes
/// on over further pages.
[[nodiscard]] ReportPdf RenderReportPdf(const ReportContent& content);

/// Renders `content` and replaces the file at `path` with it as one step (a regular file only;
/// on failure the file is left as it was and `error` says why). `pages` receives the page count.
[[nodiscard]] bool WriteReportPdf(const std::string& path, const ReportContent& content, int& pages,
                                  std::string& error);

}  // namespace naru::report
