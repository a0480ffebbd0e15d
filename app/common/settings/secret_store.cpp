#include "common/settings/secret_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace tovrin {

namespace {

/// Runs one keychain job to its end and hands it back for its result. The job
/// deletes itself once finished, also when the wait timed out and the job is
/// still talking to the store.
template <typename JobT> QCoro::Task<JobT *> runJob(JobT *job, std::chrono::milliseconds timeout, const char *operation)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Connect before starting: a job can finish inside start() already.
    auto finished = qCoro(static_cast<QKeychain::Job *>(job), &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    if (!result) {
        throw SecretStoreError(std::string(operation) + " secret \"" + job->key().toStdString()
            + "\" failed: the credential store did not answer in time");
    }
    co_return job;
}

[[noreturn]] void fail(const char *operation, QKeychain::Job *job)
{
    throw SecretStoreError(std::string(operation) + " secret \"" + job->key().toStdString()
        + "\" failed: " + job->errorString().toStdString());
}

} // namespace

QtKeychainSecretStore::QtKeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service))
    , timeout_(timeout)
{
}

QCoro::Task<std::optional<QString>> QtKeychainSecretStore::read(QString entry)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(entry);
    co_await runJob(job, timeout_, "read");
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        fail("read", job);
    }
}

QCoro::Task<void> QtKeychainSecretStore::write(QString entry, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setKey(entry);
    job->setTextData(secret);
    co_await runJob(job, timeout_, "write");
    if (job->error() != QKeychain::NoError) {
        fail("write", job);
    }
}

QCoro::Task<void> QtKeychainSecretStore::remove(QString entry)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(entry);
    co_await runJob(job, timeout_, "remove");
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        fail("remove", job);
    }
}

} // namespace tovrin
