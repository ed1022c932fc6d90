// Tries naructl's Credential Manager store against QtKeychain's Windows backend, which the window
// uses, under Wine: each must read what the other wrote, byte for byte (the remembered password
// is 8 raw bytes and may hold zeros), and a deleted entry must be gone for both. One line per
// check; exit 0 when all passed.
#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <string>

#include "cli/platform/CredentialManagerSecretStore.h"

namespace {

using naru::settings::ISecretStore;

/// The entries of this probe, kept apart from the window's own by their key.
const std::string kKey = "naru-credential-probe-2f1c";

/// Runs a QtKeychain job to its end (or 10 s); its error code, 0 for none.
int RunJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.setKey(QString::fromStdString(kKey));
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return static_cast<int>(job.error());
}

int g_failures = 0;

void Check(bool ok, const char* name, const std::string& detail) {
  if (ok) std::printf("PASS %s\n", name);
  else std::printf("FAIL %s: %s\n", name, detail.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

ISecretStore::ReadResult Read(ISecretStore& store) {
  ISecretStore::ReadResult result;
  store.Read(kKey, [&result](ISecretStore::ReadResult r) { result = std::move(r); });
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  naru::cli::platform::CredentialManagerSecretStore store;
  const std::string secret("\x01\x00\xFFpw\x7F\x00z", 8);

  {  // The window writes, naructl reads.
    QKeychain::WritePasswordJob write(QStringLiteral("naru-configurator"));
    write.setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
    const int error = RunJob(write);
    const ISecretStore::ReadResult read = Read(store);
    Check(error == 0 && read.status == ISecretStore::ReadStatus::Ok && read.secret == secret,
          "naructl reads the window's entry", "job error " + std::to_string(error) + ", " + read.error);
  }
  {  // naructl writes, the window reads.
    const std::string replaced(
        "\x00\x00"
        "abcdef",
        8);
    ISecretStore::WriteResult written;
    store.Write(kKey, replaced, [&written](ISecretStore::WriteResult r) { written = std::move(r); });
    QKeychain::ReadPasswordJob read(QStringLiteral("naru-configurator"));
    const int error = RunJob(read);
    const QByteArray data = read.binaryData();
    Check(written.ok && error == 0 && std::string(data.constData(), static_cast<std::size_t>(data.size())) == replaced,
          "the window reads naructl's entry", written.error + ", job error " + std::to_string(error));
  }
  {  // naructl deletes: gone for both; a second delete of nothing is success.
    ISecretStore::WriteResult deleted, again;
    store.Delete(kKey, [&deleted](ISecretStore::WriteResult r) { deleted = std::move(r); });
    store.Delete(kKey, [&again](ISecretStore::WriteResult r) { again = std::move(r); });
    QKeychain::ReadPasswordJob read(QStringLiteral("naru-configurator"));
    const int error = RunJob(read);
    Check(deleted.ok && again.ok && error == QKeychain::EntryNotFound &&
              Read(store).status == ISecretStore::ReadStatus::NotFound,
          "a deleted entry is gone", deleted.error + again.error + ", job error " + std::to_string(error));
  }
  return g_failures == 0 ? 0 : 1;
}
