// Every write of the window ends with an account of what the sensor holds, group by group: the
// operation's own answers, resolved by reading the sensor back, shown under the operation's
// message, kept in the unsaved edits and logged. A write that cannot be read back blocks further
// writes to that sensor until it answers again and has been read.
#include <QEventLoop>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/KevoSensorMain.h"
#include "link/Codes.h"
#include "settings/ProfileGroups.h"
#include "settings/WriteAccount.h"

namespace naru::app {
namespace {

/// How long closing waits for a write to end by itself, and then after asking it to stop (the
/// exchange in progress ends within its own time limit).
constexpr auto kWaitBeforeStop = std::chrono::seconds(2);
// Together with kWaitBeforeStop this bounds closing to about 9 seconds: 2 s of waiting, then a
// stop request, then 7 s more.
constexpr auto kWaitAfterStop = std::chrono::seconds(7);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Formats a serial as eight upper-case hex digits; for example 0x1A2B becomes 00001A2B.
QString SerialOf(std::uint32_t serial) {
  return QString::number(serial, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// The table write has its own op value, named here. Every other op indexes OperationTable
// directly, so it must lie within that table.
QString OperationTitle(std::uint8_t op) {
  if (op == kTableWriteOp) return QStringLiteral("Write calibration table");
  return QString::fromUtf8(OperationTable[op].name.data(), static_cast<qsizetype>(OperationTable[op].name.size()));
}

/// Unknown groups that a read back can still turn into written or not written.
bool ResolvableUnknown(const WriteOutcome& outcome) {
  // Empty, full and factory-reset groups are left out, so a write whose only unknown groups are of
  // those kinds is never held as unresolved.
  return std::any_of(outcome.groups.begin(), outcome.groups.end(), [](const GroupOutcome& g) {
    return g.state == GroupState::Unknown && g.fmt != FMT_SET_EMPTY && g.fmt != FMT_SET_FULL &&
           g.fmt != FMT_FACTORY_RESET;
  });
}

// Names every unknown group, including the kinds that ResolvableUnknown leaves out.
std::string UnknownNames(const WriteOutcome& outcome) {
  std::vector<std::string> names;
  for (const GroupOutcome& g : outcome.groups)
    if (g.state == GroupState::Unknown) names.push_back(settings::GroupName(g.fmt));
  return settings::JoinNames(names);
}

/// The groups read back otherwise than written, among those the sensor acknowledged.
std::vector<std::string> Mismatches(const WriteOutcome& outcome, const RecordData& sent, const RecordData& readBack) {
  // Keeps a differing group name only if a group the sensor acknowledged as Written has that name.
  // Groups never acknowledged are reported through their own state, not as mismatches.
  std::vector<std::string> differing;
  for (const std::string& name : settings::DifferingGroups(sent, readBack))
    for (const GroupOutcome& g : outcome.groups)
      if (g.state == GroupState::Written && settings::GroupName(g.fmt) == name) differing.push_back(name);
  return differing;
}

}  // namespace

void CKevoSensorMain::OnWriteOutcome(const WriteOutcome& outcome) { outcomes_.push_back(outcome); }

// Once closing_ is set no box is shown, so writes that end during WaitForWrites stay silent.
void CKevoSensorMain::Tell(const QString& caption, const QString& text, gui::MsgIcon icon) {
  if (closing_) return;
  messages_.Show(this, caption, text, icon, gui::MsgButtons::Ok);
}

// Returns which unsaved parts the sensor now holds. The table part counts only if the table group
// is Written and did not read back differently; the form part counts only if every other group did
// the same. Because form starts true, an outcome holding only a table group counts the form as
// held. Because table starts false, an outcome without a table group never counts the table. For
// example, a Written table plus one Unknown form group gives kTable alone.
unsigned CKevoSensorMain::PartsOnSensor(const WriteOutcome& outcome, const std::vector<std::string>& differing) {
  bool form = true;
  bool table = false;
  for (const GroupOutcome& g : outcome.groups) {
    const bool holds = g.state == GroupState::Written &&
                       std::find(differing.begin(), differing.end(), settings::GroupName(g.fmt)) == differing.end();
    if (g.fmt == FMT_SET_CALIB_TABLE) table = holds;
    else form = form && holds;
  }
  return (form ? UnsavedEdits::kForm : 0u) | (table ? UnsavedEdits::kTable : 0u);
}

// With no read back wanted, while closing, or with the port closed, the write is finished at once
// from its own answers. Otherwise it is queued, so read backs run one at a time in order.
void CKevoSensorMain::EndWrite(EndedWrite ended, bool readBack) {
  if (!readBack || closing_ || !link_.sensor.IsOpen()) {
    FinishWrite(std::move(ended), std::nullopt);
    return;
  }
  readBackQueue_.push_back(std::move(ended));
  PumpReadBacks();
}

// Starts the next queued read back only when none is running, and each completion calls back here,
// so the queue drains in order. A resolve that was asked for starts only once the queue is empty,
// so it never goes ahead of a queued write's read back.
void CKevoSensorMain::PumpReadBacks() {
  if (readBack_.running()) return;
  if (readBackQueue_.empty()) {
    if (resolveWanted_) StartResolve();
    return;
  }
  EndedWrite ended = std::move(readBackQueue_.front());
  readBackQueue_.pop_front();
  const bool started =
      readBack_.StartReadProfile(link_.records.Snapshot(), this, [this, ended](const TableTransferResult& r) {
        FinishWrite(ended, r.ok ? std::optional<RecordData>(r.profileRead) : std::nullopt);
        PumpReadBacks();
      });
  if (!started) FinishWrite(std::move(ended), std::nullopt);
}

void CKevoSensorMain::FinishWrite(EndedWrite ended, const std::optional<RecordData>& read) {
  const std::uint8_t op = ended.write.op;
  std::optional<RecordData> readBack = read;
  // Another sensor in the meantime tells nothing about this write.
  if (readBack && readBack->params.device.serialId != ended.write.sent.params.device.serialId) readBack.reset();
  std::vector<std::string> differing;
  if (readBack) {
    // Groups are settled against what was read. Mismatches are computed only for a profile save
    // and the table write.
    settings::ResolveByReadBack(ended.outcome, ended.write.sent, *readBack);
    if (op == OP_SAVE_PROFILE || op == kTableWriteOp)
      differing = Mismatches(ended.outcome, ended.write.sent, *readBack);
  }
  // whole means the operation reported success, every group is Written, and nothing read back
  // differently.
  const bool whole = ended.succeeded && ended.outcome.AllWritten() && differing.empty();
  const bool unresolved = ResolvableUnknown(ended.outcome);

  QStringList lines;
  if (!whole) {
    for (const std::string& line : settings::AccountLines(ended.outcome)) lines << Q(line);
    if (ended.outcome.stopped) lines << QStringLiteral("The write was stopped before its end.");
  }
  if (!differing.empty())
    lines << QStringLiteral("Read back from the sensor otherwise than written: %1.")
                 .arg(Q(settings::JoinNames(differing)));
  // A missing read back is reported only for the two compared ops, and only when the write was
  // otherwise whole.
  if (whole && !readBack && (op == OP_SAVE_PROFILE || op == kTableWriteOp))
    lines << QStringLiteral("The sensor could not be read back to compare.");
  if (unresolved)
    lines << QStringLiteral(
                 "The sensor could not be read back: what it holds of %1 is read when it answers again, "
                 "and nothing is written to it until then.")
                 .arg(Q(UnknownNames(ended.outcome)));

  // The log note starts from the operation's error. For a table write that succeeded but read back
  // differently, it lists the table's point differences. Otherwise a write that is not whole
  // appends its account and the names of the differing groups.
  std::string note = ended.error;
  if (op == kTableWriteOp && ended.succeeded && !differing.empty()) {
    for (const std::string& line : ended.tableDifferences) note += (note.empty() ? "" : "\n") + line;
  } else if (!whole) {
    const std::string account = settings::AccountText(ended.outcome);
    if (!account.empty()) note += (note.empty() ? "" : ": ") + account;
    if (!differing.empty())
      note += (note.empty() ? "" : " ") + std::string("Read back otherwise than written: ") +
              settings::JoinNames(differing) + ".";
  }
  jobs_.LogWrite(WindowOperationName(op), ended.write, ended.outcome, differing, note, readBack);

  // Only the parts the sensor is known to hold are marked saved. For example, a mark for form and
  // table whose table read back differently saves the form alone.
  if (ended.mark) {
    UnsavedEdits::Mark saved = *ended.mark;
    saved.parts &= PartsOnSensor(ended.outcome, differing);
    if (saved.parts != 0) edits_.Saved(saved);
  }
  // Kept so MayWrite blocks further writes to that sensor. A later unresolved write replaces an
  // earlier one.
  if (unresolved && !closing_) unresolved_ = ended;

  if (op == kTableWriteOp) {
    QString text;
    gui::MsgIcon icon = gui::MsgIcon::Information;
    QString caption = QStringLiteral("Inform");
    QStringList differences;
    for (const std::string& line : ended.tableDifferences) differences << Q(line);
    if (whole) {
      text = readBack
                 ? QStringLiteral("Write calibration table is done! The sensor sends it back unchanged.")
                 : QStringLiteral("Write calibration table is done!\nThe sensor could not be read back to compare.");
    } else if (ended.succeeded && !differing.empty()) {
      caption = QStringLiteral("Warning");
      icon = gui::MsgIcon::Warning;
      text = QStringLiteral("The calibration table was written, but the sensor sends back another one:\n%1")
                 .arg(differences.join(QLatin1Char('\n')));
    } else {
      icon = gui::MsgIcon::Error;
      // The generic mismatch line for the table is removed, since this message already states the
      // table's own result.
      lines.removeAll(QStringLiteral("Read back from the sensor otherwise than written: calibration table."));
      text = QStringLiteral("Writing the calibration table failed: %1.").arg(Q(ended.error));
      if (!lines.isEmpty()) text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    Tell(caption, text, icon);
    return;
  }
  // For every other op, one message gives the title, done or failure, and the account lines. The
  // icon is Error on failure, Warning when any line was added, and Information otherwise.
  const QString first =
      OperationTitle(op) + (ended.succeeded ? QStringLiteral(" is done!") : QStringLiteral(" is failure!"));
  const gui::MsgIcon icon = !ended.succeeded  ? gui::MsgIcon::Error
                            : lines.isEmpty() ? gui::MsgIcon::Information
                                              : gui::MsgIcon::Warning;
  Tell(QStringLiteral("Inform"), lines.isEmpty() ? first : first + QLatin1Char('\n') + lines.join(QLatin1Char('\n')),
       icon);
}

// Allows the write unless an unresolved write exists for this same sensor. In that case a resolve
// is started and the user is told which groups are still unknown.
bool CKevoSensorMain::MayWrite() {
  if (!unresolved_) return true;
  const std::uint32_t serial = link_.records.Snapshot().params.device.serialId;
  // A write to another sensor is not held up by this one's.
  if (serial != unresolved_->write.sent.params.device.serialId) return true;
  StartResolve();
  Tell(QStringLiteral("Inform"),
       QStringLiteral("The last write to the sensor %1 ended without an answer for %2. Nothing is written to it "
                      "until it has been read back: this is tried as soon as it answers. Try again then.")
           .arg(SerialOf(serial), Q(UnknownNames(unresolved_->outcome))),
       gui::MsgIcon::Warning);
  return false;
}

// Clears the request first. It then either starts a profile read, or sets resolveWanted_ again so
// that PumpReadBacks retries once the queue is empty. With the port closed, resolveWanted_ ends
// false.
void CKevoSensorMain::StartResolve() {
  resolveWanted_ = false;
  if (!unresolved_ || closing_) return;
  if (!link_.sensor.IsOpen() || readBack_.running() || !readBackQueue_.empty()) {
    resolveWanted_ = link_.sensor.IsOpen();
    return;
  }
  // If the read cannot start, the request stays pending.
  if (!readBack_.StartReadProfile(link_.records.Snapshot(), this, [this](const TableTransferResult& r) {
        OnResolveRead(r);
        PumpReadBacks();
      }))
    resolveWanted_ = true;
}

// A failed read, or a read from a different sensor, leaves the write unresolved as it was.
void CKevoSensorMain::OnResolveRead(const TableTransferResult& result) {
  if (!unresolved_ || !result.ok) return;  // still unknown: tried again when the sensor is found again
  EndedWrite ended = std::move(*unresolved_);
  if (result.profileRead.params.device.serialId != ended.write.sent.params.device.serialId) {
    unresolved_ = std::move(ended);
    return;
  }
  unresolved_.reset();
  settings::ResolveByReadBack(ended.outcome, ended.write.sent, result.profileRead);
  const std::string account = settings::AccountText(ended.outcome);
  // Logged with no differences, because a resolve only settles group states and makes no
  // comparison.
  jobs_.LogWrite(WindowOperationName(ended.write.op), ended.write, ended.outcome, {},
                 "read back when the sensor answered again: " + account, result.profileRead);
  if (ended.mark) {
    UnsavedEdits::Mark saved = *ended.mark;
    saved.parts &= PartsOnSensor(ended.outcome, {});
    if (saved.parts != 0) edits_.Saved(saved);
  }
  QStringList lines;
  for (const std::string& line : settings::AccountLines(ended.outcome)) lines << Q(line);
  Tell(QStringLiteral("Inform"),
       QStringLiteral("The sensor %1 has been read back after the write that was not answered (%2).\n%3")
           .arg(SerialOf(ended.write.sent.params.device.serialId), OperationTitle(ended.write.op),
                lines.join(QLatin1Char('\n'))),
       gui::MsgIcon::Information);
}

// A write counts as busy while any of these is going: writes in flight, a table transfer, a read
// back, or a job.
bool CKevoSensorMain::WritesBusy() const {
  return writesInFlight_ > 0 || tableTransfer_.running() || readBack_.running() || jobs_.AnyRunning();
}

void CKevoSensorMain::WaitForWrites() {
  if (!WritesBusy()) return;
  closing_ = true;
  // Queued read backs are dropped, so no further read back starts while the window closes.
  readBackQueue_.clear();
  portNotice_->setText(QStringLiteral("Waiting for the write to end…"));
  portNotice_->show();
  // A local event loop lets running writes deliver their callbacks while the window waits. User
  // input is excluded, so nothing new can be started meanwhile.
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
    if (!WritesBusy()) loop.quit();
  });
  poll.start(10);
  QTimer stop;
  stop.setSingleShot(true);
  // This timer fires at most twice. The first time it requests a stop and rearms for
  // kWaitAfterStop; the second time it ends the wait.
  connect(&stop, &QTimer::timeout, &loop, [this, &loop, &stop] {
    if (!link_.StopRequested()) {
      // The rest of the write is not sent: its account says so.
      link_.RequestStop();
      stop.start(kWaitAfterStop);
    } else {
      loop.quit();
    }
  });
  stop.start(kWaitBeforeStop);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!WritesBusy()) link_.ClearStop();  // else a write still running must not send its remaining groups
  // What is still running now ends after the window: logged as stopped with every change unknown.
  jobs_.Abandon("the window closed before the write ended");
}

}  // namespace naru::app
