/*
 * Runs one sensor exchange at a time on a worker thread and hands its result back to the window's
 * thread. Each Start claims running_, joins the previous worker and launches work that fills a
 * TableTransferResult. The worker parks that result in finished_ under mutex_ and posts an event
 * to the Pump, whose Deliver takes it out and calls the receiver. A write brackets the table with
 * two reads and sends an authorization before each try. A profile read back fills a copy of the
 * records one group at a time.
 */
#include "app/TableTransfer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>

#include "link/Codes.h"
#include "link/FmtTable.h"
#include "link/Operations.h"
#include "link/SensorLink.h"
#include "link/Trace.h"
#include "settings/ProfileGroups.h"

namespace naru::app {
namespace {

/// Tries of each exchange, as the window's operations make them.
constexpr int kTries = 3;

/// Wakes the window's thread; the event itself carries nothing.
class Pump final : public QObject {
 public:
  Pump(std::function<void()> deliver, QObject* parent) : QObject(parent), deliver_(std::move(deliver)) {}
  // Every event that reaches the pump calls deliver_, not only the posted wake-up; Deliver does
  // nothing when no result is waiting.
  bool event(QEvent*) override {
    deliver_();
    return true;
  }

 private:
  std::function<void()> deliver_;
};

// Renders a point as its litres and its data value, the form used in each difference line.
std::string PointText(const CalibPoint& p) { return std::to_string(p.liters) + " L, " + std::to_string(p.data); }

}  // namespace

std::vector<std::string> TableDifferences(const CalibTable& wrote, const CalibTable& read) {
  std::vector<std::string> lines;
  if (wrote.pointCount != read.pointCount) {
    lines.push_back("point count: wrote " + std::to_string(wrote.pointCount) + ", read back " +
                    std::to_string(read.pointCount));
  }
  // Compares as many points as the longer table uses, capped at the array size. If 5 points were
  // written and 4 read back, the count line is added and points 1 to 5 are compared; the fifth is
  // checked against whatever the read table holds there.
  const int count = std::min<int>(std::max(wrote.pointCount, read.pointCount), kCalibPointsMax);
  for (int i = 0; i < count; ++i) {
    const CalibPoint& a = wrote.points[i];
    const CalibPoint& b = read.points[i];
    if (a.liters != b.liters || a.data != b.data)
      lines.push_back("point " + std::to_string(i + 1) + ": wrote " + PointText(a) + "; read back " + PointText(b));
  }
  return lines;
}

TableTransfer::~TableTransfer() {
  if (worker_.joinable()) worker_.join();
}

bool TableTransfer::StartRead(QObject* context, std::function<void(const TableTransferResult&)> done) {
  return Start([this] { return Read(); }, context, std::move(done));
}

bool TableTransfer::StartWrite(const CalibTable& table, const char (&password)[8], QObject* context,
                               std::function<void(const TableTransferResult&)> done) {
  // The password is copied into an array the lambda owns, and the table is captured by value, so
  // the worker does not depend on the caller's buffers once StartWrite returns.
  std::array<char, 8> copy{};
  std::copy(std::begin(password), std::end(password), copy.begin());
  return Start([this, table, copy] { return Write(table, copy); }, context, std::move(done));
}

bool TableTransfer::StartReadProfile(const RecordData& base, QObject* context,
                                     std::function<void(const TableTransferResult&)> done) {
  return Start([this, base] { return ReadProfile(base); }, context, std::move(done));
}

bool TableTransfer::Start(std::function<TableTransferResult()> work, QObject* context,
                          std::function<void(const TableTransferResult&)> done) {
  // exchange returns the previous flag, so only the caller that turns it from false to true goes
  // on; the flag stays set until Deliver hands this result over.
  if (running_.exchange(true)) return false;
  // Joining here does not block for long: running_ was clear, so the previous result was
  // delivered, and that worker had already posted and was only returning.
  if (worker_.joinable()) worker_.join();  // the last transfer has been delivered: it has ended
  // The pump is made once, as a child of the first context; later calls reuse it whatever context
  // they pass.
  if (pump_ == nullptr) pump_ = new Pump([this] { Deliver(); }, context);
  done_ = std::move(done);
  // The worker stores the result and posts while holding mutex_, so Deliver cannot look before
  // finished_ is set.
  worker_ = std::thread([this, work = std::move(work)] {
    TableTransferResult result = work();
    std::lock_guard lock(mutex_);
    finished_ = std::move(result);
    QCoreApplication::postEvent(pump_, new QEvent(QEvent::User));
  });
  return true;
}

void TableTransfer::Deliver() {
  std::optional<TableTransferResult> result;
  {
    std::lock_guard lock(mutex_);
    result.swap(finished_);
  }
  // An event with no result waiting leaves the running state alone.
  if (!result) return;
  // Running until delivered, so that a new transfer cannot take this one's receiver.
  running_.store(false);
  if (done_) done_(*result);
}

bool TableTransfer::ReadTable(CalibTable& table) {
  for (int i = 0; i < kTries; ++i)
    if (link_.sensor.ReadData(FMT_GET_CALIB_TABLE, reinterpret_cast<std::uint8_t*>(&table), sizeof table)) return true;
  return false;
}

TableTransferResult TableTransfer::Read() {
  TableTransferResult result;
  result.ok = ReadTable(result.before);
  if (!result.ok) result.error = "the sensor did not send its calibration table";
  return result;
}

TableTransferResult TableTransfer::Write(const CalibTable& table, const std::array<char, 8>& password) {
  TableTransferResult result;
  result.write = true;
  result.written = table;
  result.outcome.op = kTableWriteOp;
  result.outcome.groups.push_back({FMT_SET_CALIB_TABLE, GroupState::NotWritten, 0, false});
  // The outcome has exactly one group, the table, and the reference stays valid because nothing
  // else is pushed.
  GroupOutcome& group = result.outcome.groups.front();
  if (!ReadTable(result.before)) {
    result.error = "the sensor did not send its calibration table; nothing was written";
    return result;
  }
  result.beforeOk = true;
  // Each try costs one authorization and, if that is accepted, one table write; the loop ends
  // early once the group is Written or a stop is requested.
  for (int i = 0; i < kTries && group.state != GroupState::Written; ++i) {
    if (link_.StopRequested()) {
      result.outcome.stopped = true;
      break;
    }
    // The sensor takes a write only right after an authorization.
    std::uint8_t status = 0;
    const WriteAnswer authorization =
        link_.sensor.Write(FMT_AUTHORIZE, reinterpret_cast<const std::uint8_t*>(password.data()),
                           static_cast<std::uint16_t>(password.size()), &status);
    if (authorization != WriteAnswer::Accepted) {
      // A refused password is why the table was not sent, unless an earlier try may have written it.
      if (authorization == WriteAnswer::Refused && group.state != GroupState::Unknown) {
        group.state = GroupState::Refused;
        group.status = status;
        group.authorizationRefused = true;
      }
      // A refused or unanswered authorization uses up the try without sending the table.
      continue;
    }
    const WriteAnswer answer =
        link_.sensor.Write(FMT_SET_CALIB_TABLE, reinterpret_cast<const std::uint8_t*>(&table), sizeof table, &status);
    // The group's state after Answered decides whether another try follows.
    group.Answered(answer, status);
    if (group.state != GroupState::Written) NARU_TRACE("Writing the calibration table failed\r\n");
  }
  // Read back whatever happened, so that an unanswered write still ends with what the sensor holds.
  result.readBackOk = ReadTable(result.readBack);
  if (result.readBackOk) {
    RecordData sent{};
    RecordData read{};
    sent.params.calib = table;
    read.params.calib = result.readBack;
    // The resolution gets records that differ only in the calibration table, both otherwise
    // zeroed, so only the table group is judged by what came back.
    settings::ResolveByReadBack(result.outcome, sent, read);
  }
  // A written table counts as ok even when the read back differs; the differences are reported,
  // not treated as an error.
  if (group.state == GroupState::Written) {
    if (!result.readBackOk) {
      result.error = "the table was written, but the sensor did not send it back to compare";
      return result;
    }
    result.ok = true;
    result.differences = TableDifferences(table, result.readBack);
    return result;
  }
  // The first matching reason wins: a stop, then a refusal of the password or of the table with
  // its status, else a generic failure. For example, status 5 on the password gives "the sensor
  // refused the password (status 5)".
  result.error = result.outcome.stopped ? "the write was stopped"
                 : group.state == GroupState::Refused
                     ? (group.authorizationRefused ? "the sensor refused the password (status "
                                                   : "the sensor refused the table (status ") +
                           std::to_string(group.status) + ")"
                     : "the sensor did not take the calibration table";
  return result;
}

TableTransferResult TableTransfer::ReadProfile(const RecordData& base) {
  TableTransferResult result;
  result.profile = true;
  result.profileRead = base;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&result.profileRead);
  // Only the load-profile formats that have a read row are read, each straight into its own offset
  // inside the copy of base.
  const OperationDesc& load = OperationTable[OP_LOAD_PROFILE];
  for (std::size_t i = 0; i < load.count; ++i) {
    const FmtEntry* row = FindFmt(load.fmts[i], DIR_READ);
    if (row == nullptr) continue;
    bool read = false;
    for (int t = 0; t < kTries && !read; ++t)
      read = link_.sensor.ReadData(load.fmts[i], bytes + row->offset, row->length) != 0;
    // The first group the sensor does not answer after kTries ends the read back with ok false;
    // groups already read stay in profileRead.
    if (!read) {
      result.error = "the sensor did not answer the read back";
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace naru::app
