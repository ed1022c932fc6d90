#pragma once
// The window's own exchanges with the sensor, on a thread of their own: the calibration table
// alone (a read, or a write between two reads: what the sensor held before, for the job log, and
// the read back that is compared with what was written), and the read back of the whole profile
// after a save. Everything travels in buffers of its own, so the records (and the form and page
// that show them) are not touched until the window takes the result.
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/Records.h"
#include "link/WriteOutcome.h"

class QObject;

namespace naru {
class SensorLink;
}

namespace naru::app {

/// The operation code of a table written alone in its WriteOutcome: no operation of the link's.
inline constexpr std::uint8_t kTableWriteOp = 0xFF;

struct TableTransferResult {
  bool write = false;
  bool profile = false;  ///< a read back of the whole profile (profileRead)
  bool ok = false;       ///< every exchange succeeded (a write may still differ on read back)
  std::string error;
  /// A write's account of the table group: written, refused, not written or unknown, resolved by
  /// the read back when there was one.
  WriteOutcome outcome{};
  bool beforeOk = false;    ///< a write's first read came (before holds the sensor's table)
  bool readBackOk = false;  ///< a write's read back came (readBack holds the sensor's table)
  CalibTable before{};      ///< the sensor's table before the write; the table read by a read
  CalibTable written{};     ///< a write's table
  CalibTable readBack{};    ///< the sensor's table after the write
  /// What the read back shows otherwise than written, one line each; empty when it matches.
  std::vector<std::string> differences;
  /// A profile read back: the records given with every group of "Load profile" as the sensor sent it.
  RecordData profileRead{};
};

/// The differences of two tables in the points in use, one line each ("point 3: wrote 40 L,
/// 1200; read back 40 L, 1300"); empty when they are equal.
[[nodiscard]] std::vector<std::string> TableDifferences(const CalibTable& wrote, const CalibTable& read);

class TableTransfer {
 public:
  explicit TableTransfer(SensorLink& link) : link_(link) {}
  /// Waits for a transfer still running: its exchanges end within the line's time limits.
  ~TableTransfer();
  TableTransfer(const TableTransfer&) = delete;
  TableTransfer& operator=(const TableTransfer&) = delete;

  /// From the start of a transfer until its result has been handed over.
  [[nodiscard]] bool running() const noexcept { return running_.load(); }
  /// Reads the sensor's table. `done` runs on the thread of `context` (the window, the same on
  /// every call), unless `context` is gone by then. False (nothing started) while another
  /// transfer runs.
  bool StartRead(QObject* context, std::function<void(const TableTransferResult&)> done);
  /// Writes `table` after an authorization with `password`, then reads back and compares.
  bool StartWrite(const CalibTable& table, const char (&password)[8], QObject* context,
                  std::function<void(const TableTransferResult&)> done);
  /// Reads every group that "Load profile" reads into a copy of `base`, without touching the
  /// records: what the sensor holds after a write.
  bool StartReadProfile(const RecordData& base, QObject* context, std::function<void(const TableTransferResult&)> done);

 private:
  bool Start(std::function<TableTransferResult()> work, QObject* context,
             std::function<void(const TableTransferResult&)> done);
  TableTransferResult Read();
  TableTransferResult Write(const CalibTable& table, const std::array<char, 8>& password);
  TableTransferResult ReadProfile(const RecordData& base);
  bool ReadTable(CalibTable& table);
  /// On the window's thread, when woken: hands the finished result to its receiver.
  void Deliver();

  SensorLink& link_;
  std::atomic<bool> running_{false};
  std::thread worker_;
  /// Wakes the window's thread; a child of the window, so it outlives the worker, which the
  /// window's destruction joins first. Made on that thread by the first Start.
  QObject* pump_ = nullptr;
  std::function<void(const TableTransferResult&)> done_;  ///< window thread only
  // The result crosses to the window's thread here, under this mutex, not inside Qt's event,
  // so that the hand-over is ours to see (as in gui/SyncCall).
  std::mutex mutex_;
  std::optional<TableTransferResult> finished_;
};

}  // namespace naru::app
