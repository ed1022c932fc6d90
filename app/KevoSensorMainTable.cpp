// The calibration table alone to and from the sensor, as the Calibration Table page asks for it:
// a write goes by the password rules of a save, both run off the window thread, and a write is
// read back, compared and logged with the points it changed.
#include <QStringList>

#include "app/KevoSensorMain.h"
#include "joblog/JobLog.h"
#include "joblog/SensorJobs.h"
#include "pages/CalibrationTablePage.h"

namespace naru::app {
namespace {

/// The job log's name of a write of the table alone.
constexpr const char* kOpSaveCalibrationTable = "save calibration table";

QString Lines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list.join(QLatin1Char('\n'));
}

}  // namespace

void CKevoSensorMain::TransferTable(pages::TableTransferKind kind) {
  if (tableTransfer_.running()) return;
  const bool write = kind == pages::TableTransferKind::Write;
  if (write) {
    // As a save: the typed password is checked against the one read from the sensor.
    if (link_.records.Snapshot().params.password[0] == kPasswordPlaceholder) {
      messages_.Show(this, QStringLiteral("Inform"),
                     QStringLiteral("Load the settings from the sensor first (Sensor > Load Config > From Sensor): "
                                    "the password you type is checked against the one read from the sensor."),
                     gui::MsgIcon::Warning, gui::MsgButtons::Ok);
      return;
    }
    if (!Authenticate()) return;
  }
  const UnsavedEdits::Mark mark = edits_.Begin(UnsavedEdits::kTable);
  auto done = [this, mark](const TableTransferResult& result) { OnTableTransferred(result, mark); };
  const RecordData records = link_.records.Snapshot();
  const bool started = write ? tableTransfer_.StartWrite(records.params.calib, records.params.password, this, done)
                             : tableTransfer_.StartRead(this, done);
  if (started) calibrationPage_->SetTransferRunning(true);
}

void CKevoSensorMain::OnTableTransferred(const TableTransferResult& result, const UnsavedEdits::Mark& mark) {
  calibrationPage_->SetTransferRunning(false);
  if (!result.write) {
    if (!result.ok) {
      messages_.Show(
          this, QStringLiteral("Inform"),
          QStringLiteral("Reading the calibration table failed: %1.").arg(QString::fromStdString(result.error)),
          gui::MsgIcon::Error, gui::MsgButtons::Ok);
      return;
    }
    link_.records.Edit([&result](RecordData& d) { d.params.calib = result.before; });
    jobs_.TableOnSensor(link_.records.Snapshot().params.device.serialId, result.before);
    calibrationPage_->OnTableReadFromSensor();
    edits_.Clean(UnsavedEdits::kTable);
    messages_.Show(this, QStringLiteral("Inform"), QStringLiteral("Read calibration table is done!"),
                   gui::MsgIcon::Information, gui::MsgButtons::Ok);
    return;
  }

  const bool matches = result.ok && result.differences.empty();
  if (result.ok) jobs_.TableOnSensor(link_.records.Snapshot().params.device.serialId, result.readBack);
  if (services_.jobLog != nullptr) {
    const RecordData records = link_.records.Snapshot();
    joblog::Job job;
    job.program = kWindowProgramName;
    job.operation = kOpSaveCalibrationTable;
    job.serial = joblog::SerialText(records.params.device.serialId);
    job.port = link_.sensor.portName();
    job.result = matches ? joblog::kResultOk : result.ok ? joblog::kResultMismatch : joblog::kResultFailed;
    job.error = result.ok ? Lines(result.differences).toStdString() : result.error;
    // Only the table differs between the two blocks, so only its points are listed.
    ParameterBlock before = records.params;
    ParameterBlock after = records.params;
    before.calib = result.before;
    after.calib = result.written;
    if (result.ok) job.changes = joblog::SettingsChanges(before, after);
    jobs_.Append(std::move(job));
  }
  if (matches) {
    edits_.Saved(mark);
    messages_.Show(this, QStringLiteral("Inform"),
                   QStringLiteral("Write calibration table is done! The sensor sends it back unchanged."),
                   gui::MsgIcon::Information, gui::MsgButtons::Ok);
  } else if (result.ok) {
    messages_.Show(this, QStringLiteral("Warning"),
                   QStringLiteral("The calibration table was written, but the sensor sends back another one:\n%1")
                       .arg(Lines(result.differences)),
                   gui::MsgIcon::Warning, gui::MsgButtons::Ok);
  } else {
    messages_.Show(
        this, QStringLiteral("Inform"),
        QStringLiteral("Writing the calibration table failed: %1.").arg(QString::fromStdString(result.error)),
        gui::MsgIcon::Error, gui::MsgButtons::Ok);
  }
}

}  // namespace naru::app
