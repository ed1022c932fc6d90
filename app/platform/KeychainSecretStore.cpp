#include "app/platform/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include "link/Trace.h"

namespace naru::app {
namespace {

/// Starts the job and waits for it; false when the time limit passed first.
bool RunJob(QKeychain::Job& job, int timeoutMs) {
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job.start();
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  return finished;
}

}  // namespace

ISecretStore::ReadStatus KeychainSecretStore::Read(const std::string& key, std::string& secret) {
  QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.setKey(QString::fromStdString(key));
  if (!RunJob(job, timeoutMs_)) {
    lastError_ = "no answer from the secret store";
    NARU_TRACE("Secret store: no answer\r\n");
    return ReadStatus::Unavailable;
  }
  if (job.error() == QKeychain::EntryNotFound) return ReadStatus::NotFound;
  if (job.error() != QKeychain::NoError) {
    lastError_ = job.errorString().toStdString();
    NARU_TRACEF("Secret store: read failed (%d)\r\n", static_cast<int>(job.error()));
    return ReadStatus::Unavailable;
  }
  const QByteArray data = job.binaryData();
  secret.assign(data.constData(), static_cast<std::size_t>(data.size()));
  return ReadStatus::Ok;
}

bool KeychainSecretStore::Write(const std::string& key, const std::string& secret) {
  QKeychain::WritePasswordJob job(QString::fromStdString(service_));
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.setKey(QString::fromStdString(key));
  job.setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
  if (!RunJob(job, timeoutMs_)) {
    lastError_ = "no answer from the secret store";
    NARU_TRACE("Secret store: no answer\r\n");
    return false;
  }
  if (job.error() != QKeychain::NoError) {
    lastError_ = job.errorString().toStdString();
    NARU_TRACEF("Secret store: write failed (%d)\r\n", static_cast<int>(job.error()));
    return false;
  }
  return true;
}

}  // namespace naru::app
