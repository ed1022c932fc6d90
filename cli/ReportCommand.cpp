// naructl report FILE.pdf: the installation report of the sensor, the same pages that the
// window's "Installation report..." writes. The PDF needs Qt Gui; a naructl built without Qt
// knows the command and says that it cannot write it.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "link/Operations.h"
#include "link/PortNames.h"
#include "link/Trace.h"

#if NARU_CLI_REPORT
#include <QGuiApplication>

#include "report/ReportPdf.h"
#include "report/core/ReportContent.h"
#include "settings/FormSettings.h"
#endif

namespace naru::cli {

namespace {

#if NARU_CLI_REPORT

/// The report's fonts need a GUI application; it needs no display. Made here alone, so that the
/// other commands stay free of Qt.
int WritePdf(const std::string& path, const report::ReportContent& content, int& pages, std::string& error) {
#ifndef _WIN32
  // Windows' own platform needs no display; elsewhere the offscreen one stands in for it.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  // Qt's own notices (no runtime folder, a missing font) go to the trace: standard error keeps
  // naructl's one-line messages.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
    NARU_TRACE(("Qt: " + message.toStdString() + "\r\n"));
  });
  int argc = 1;
  char name[] = "naructl";
  char* argv[] = {name, nullptr};
  const QGuiApplication application(argc, argv);
  return report::WriteReportPdf(path, content, pages, error) ? kExitOk : kExitFailure;
}

int ReportOfSensor(Session& session, const CommandArgs& args, const std::string& path) {
  // The identity with the hardware and bootloader versions, then the settings and the table.
  if (const int rc = session.RunOperation(OP_INIT_DATA); rc != kExitOk) return rc;
  if (const int rc = session.RunOperation(OP_LOAD_PROFILE); rc != kExitOk) return rc;

  report::ReportSources sources;
  sources.records = session.link().records.Snapshot();
  sources.form = settings::TextsOfBlock(sources.records.params);
  sources.port = session.Where();
  sources.time = std::time(nullptr);
  sources.user = report::CurrentComputerUser();
  if (const auto note = args.options.find("--note"); note != args.options.end()) sources.note = note->second;
  if (sources.records.params.calib.pointCount > kCalibPointsMax)
    ReportNote("the sensor's table counts " + std::to_string(sources.records.params.calib.pointCount) +
               " points; the report shows the " + std::to_string(kCalibPointsMax) + " it holds");

  int pages = 0;
  std::string error;
  if (WritePdf(path, report::BuildReportContent(sources), pages, error) != kExitOk) {
    session.Fail("the report could not be written to " + Printable(path) + ": " + error);
    return kExitFailure;
  }
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08X", sources.records.params.device.serialId);
  if (args.json) {
    PrintLine(JsonObject()
                  .Add("file", path)
                  .Add("pages", static_cast<std::uint64_t>(pages))
                  .Add("serialId", serial)
                  .Add("port", session.link().sensor.portName())
                  .str());
  } else {
    PrintLine("Wrote the installation report of the sensor " + std::string(serial) + " on " + session.Where() + " to " +
              Printable(path) + " (" + std::to_string(pages) + (pages == 1 ? " page)" : " pages)"));
  }
  return kExitOk;
}

int RunReport(const CommandArgs& args) {
  const std::string& path = args.positional.front();
  Session session(args);  // on --port alone when it is given
  if (const int rc = session.Connect(); rc != kExitOk) return rc;
  return ReportOfSensor(session, args, path);
}

#else

int RunReport(const CommandArgs&) {
  ReportError("report: this naructl was built without the report");
  return kExitUsage;
}

#endif

constexpr std::string_view kReportOptions[] = {"--note"};

}  // namespace

const Command kReportCommand{
    .name = "report",
    .usage = "report FILE.pdf [--note TEXT] [--port COMn] [--json] [--timeout-ms MS]",
    .summary = "write the sensor's installation report as a PDF",
    .details =
        "Reads the sensor's identity, settings and calibration table and writes the report that the\n"
        "configurator's \"Installation report...\" writes: the identity and firmware, every setting as\n"
        "the form shows it with its unit, the calibration table and its chart, the date, the computer's\n"
        "user (from the account, not the environment) and the technician's note (--note TEXT; line\n"
        "breaks in TEXT are kept). FILE is replaced in one step. The sensor is looked for on every\n"
        "port, or on --port alone. Needs no display. JSON keys: file, pages, serialId, port.\n"
        "A naructl built without Qt says so and exits with status 2.",
    .valueOptions = kReportOptions,
    .minPositional = 1,
    .maxPositional = 1,
    .run = RunReport,
    .portOptions = PortOptions::One,
};

}  // namespace naru::cli
