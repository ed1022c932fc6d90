#include "app/TableTransfer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>

#include "link/Codes.h"
#include "link/SensorLink.h"
#include "link/Trace.h"

namespace naru::app {
namespace {

/// Tries of each exchange, as the window's operations make them.
constexpr int kTries = 3;

/// Wakes the window's thread; the event itself carries nothing.
class Pump final : public QObject {
 public:
  Pump(std::function<void()> deliver, QObject* parent) : QObject(parent), deliver_(std::move(deliver)) {}
  bool event(QEvent*) override {
    deliver_();
    return true;
  }

 private:
  std::function<void()> deliver_;
};

std::string PointText(const CalibPoint& p) { return std::to_string(p.liters) + " L, " + std::to_string(p.data); }

}  // namespace

std::vector<std::string> TableDifferences(const CalibTable& wrote, const CalibTable& read) {
  std::vector<std::string> lines;
  if (wrote.pointCount != read.pointCount) {
    lines.push_back("point count: wrote " + std::to_string(wrote.pointCount) + ", read back " +
                    std::to_string(read.pointCount));
  }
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
  std::array<char, 8> copy{};
  std::copy(std::begin(password), std::end(password), copy.begin());
  return Start([this, table, copy] { return Write(table, copy); }, context, std::move(done));
}

bool TableTransfer::Start(std::function<TableTransferResult()> work, QObject* context,
                          std::function<void(const TableTransferResult&)> done) {
  if (running_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // the last transfer has been delivered: it has ended
  if (pump_ == nullptr) pump_ = new Pump([this] { Deliver(); }, context);
  done_ = std::move(done);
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
  if (!ReadTable(result.before)) {
    result.error = "the sensor did not send its calibration table; nothing was written";
    return result;
  }
  bool written = false;
  for (int i = 0; i < kTries && !written; ++i) {
    // The sensor takes a write only right after an authorization.
    written = link_.sensor.WriteData(FMT_AUTHORIZE, reinterpret_cast<const std::uint8_t*>(password.data()),
                                     static_cast<std::uint16_t>(password.size())) &&
              link_.sensor.WriteData(FMT_SET_CALIB_TABLE, reinterpret_cast<const std::uint8_t*>(&table), sizeof table);
    if (!written) NARU_TRACE("Writing the calibration table failed\r\n");
  }
  if (!written) {
    result.error = "the sensor did not take the calibration table";
    return result;
  }
  if (!ReadTable(result.readBack)) {
    result.error = "the table was written, but the sensor did not send it back to compare";
    return result;
  }
  result.ok = true;
  result.differences = TableDifferences(table, result.readBack);
  return result;
}

}  // namespace naru::app
