#include "app/platform/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <atomic>

#include "link/Trace.h"

namespace naru::app {
namespace {

std::atomic<int> jobsInFlight{0};

/// Sets up a job that belongs to nobody but itself: the Secret Service answers a job only when
/// the user has dealt with the desktop's prompt, and the answer is delivered to the job object,
/// so the job must live until then whatever happens to the store or the window. It deletes
/// itself once it has reported (autoDelete).
template <typename JobT>
JobT* NewJob(const std::string& service, const std::string& key) {
  auto* job = new JobT(QString::fromStdString(service));
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // never a file in the clear
  job->setKey(QString::fromStdString(key));
  ++jobsInFlight;
  QObject::connect(job, &QObject::destroyed, [] { --jobsInFlight; });
  return job;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service)
    : service_(std::move(service)), results_(std::make_unique<QObject>()) {}

KeychainSecretStore::~KeychainSecretStore() = default;

int KeychainSecretStore::JobsInFlight() { return jobsInFlight.load(); }

void KeychainSecretStore::Read(const std::string& key, ReadDone done) {
  auto* job = NewJob<QKeychain::ReadPasswordJob>(service_, key);
  QObject::connect(job, &QKeychain::Job::finished, results_.get(), [done = std::move(done)](QKeychain::Job* ended) {
    auto* read = static_cast<QKeychain::ReadPasswordJob*>(ended);
    ReadResult result;
    if (read->error() == QKeychain::NoError) {
      const QByteArray data = read->binaryData();
      result.status = ReadStatus::Ok;
      result.secret.assign(data.constData(), static_cast<std::size_t>(data.size()));
    } else if (read->error() == QKeychain::EntryNotFound) {
      result.status = ReadStatus::NotFound;
    } else {
      result.status = ReadStatus::Unavailable;
      result.error = read->errorString().toStdString();
      NARU_TRACEF("Secret store: read failed (%d)\r\n", static_cast<int>(read->error()));
    }
    done(std::move(result));
  });
  job->start();
}

void KeychainSecretStore::Write(const std::string& key, const std::string& secret, WriteDone done) {
  auto* job = NewJob<QKeychain::WritePasswordJob>(service_, key);
  job->setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
  QObject::connect(job, &QKeychain::Job::finished, results_.get(), [done = std::move(done)](QKeychain::Job* ended) {
    WriteResult result;
    result.ok = ended->error() == QKeychain::NoError;
    if (!result.ok) {
      result.error = ended->errorString().toStdString();
      NARU_TRACEF("Secret store: write failed (%d)\r\n", static_cast<int>(ended->error()));
    }
    done(std::move(result));
  });
  job->start();
}

void KeychainSecretStore::Delete(const std::string& key, WriteDone done) {
  auto* job = NewJob<QKeychain::DeletePasswordJob>(service_, key);
  QObject::connect(job, &QKeychain::Job::finished, results_.get(), [done = std::move(done)](QKeychain::Job* ended) {
    WriteResult result;
    // An entry that is not there any more is what was asked for.
    result.ok = ended->error() == QKeychain::NoError || ended->error() == QKeychain::EntryNotFound;
    if (!result.ok) {
      result.error = ended->errorString().toStdString();
      NARU_TRACEF("Secret store: delete failed (%d)\r\n", static_cast<int>(ended->error()));
    }
    done(std::move(result));
  });
  job->start();
}

}  // namespace naru::app
