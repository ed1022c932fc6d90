// The calibration table alone to and from the sensor, as the Calibration Table page asks for it:
// a write goes by the password rules of a save, both run off the window thread, and a write is
// read back, compared and logged with the points it changed and where they stand on the sensor.
#include "app/KevoSensorMain.h"
#include "link/Codes.h"
#include "pages/CalibrationTablePage.h"

namespace naru::app {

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
    if (!MayWrite()) return;
    if (!Authenticate()) return;
  }
  const UnsavedEdits::Mark mark = edits_.Begin(UnsavedEdits::kTable);
  auto done = [this, mark](const TableTransferResult& result) { OnTableTransferred(result, mark); };
  const RecordData records = link_.records.Snapshot();
  const bool started = write ? tableTransfer_.StartWrite(records.params.calib, records.params.password, this, done)
                             : tableTransfer_.StartRead(this, done);
  if (!started) return;
  if (write) jobs_.Begin(kTableWriteOp, records);
  calibrationPage_->SetTransferRunning(true);
}

void CKevoSensorMain::OnTableTransferred(const TableTransferResult& result, const UnsavedEdits::Mark& mark) {
  calibrationPage_->SetTransferRunning(false);
  if (!result.write) {
    if (!result.ok) {
      Tell(QStringLiteral("Inform"),
           QStringLiteral("Reading the calibration table failed: %1.").arg(QString::fromStdString(result.error)),
           gui::MsgIcon::Error);
      return;
    }
    link_.records.Edit([&result](RecordData& d) { d.params.calib = result.before; });
    jobs_.TableOnSensor(link_.records.Snapshot().params.device.serialId, result.before);
    calibrationPage_->OnTableReadFromSensor();
    edits_.Clean(UnsavedEdits::kTable);
    Tell(QStringLiteral("Inform"), QStringLiteral("Read calibration table is done!"), gui::MsgIcon::Information);
    PumpReadBacks();
    return;
  }

  EndedWrite ended;
  if (auto running = jobs_.Take(kTableWriteOp)) ended.write = std::move(*running);
  else ended.write = RunningWrite{kTableWriteOp, link_.records.Snapshot(), jobs_.onSensor()};
  ended.write.sent.params.calib = result.written;
  // Only the table is compared: the points it changes from the table the sensor held just before.
  if (result.beforeOk) {
    ended.write.before = ended.write.sent.params;
    ended.write.before->calib = result.before;
  } else if (ended.write.before) {
    const CalibTable table = ended.write.before->calib;
    ended.write.before = ended.write.sent.params;
    ended.write.before->calib = table;
  }
  ended.outcome = result.outcome;
  const GroupOutcome* table = result.outcome.Find(FMT_SET_CALIB_TABLE);
  ended.succeeded = table != nullptr && table->state == GroupState::Written;
  ended.mark = mark;
  ended.error = result.error;
  ended.tableDifferences = result.differences;
  std::optional<RecordData> readBack;
  if (result.readBackOk) {
    readBack = ended.write.sent;
    readBack->params.calib = result.readBack;
  }
  FinishWrite(std::move(ended), readBack);
  PumpReadBacks();
}

}  // namespace naru::app
