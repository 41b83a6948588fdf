#include "trust/secure_storage_adapter.h"

#include "trust/trust_store_unavailable_exception.h"

#include <qt6keychain/keychain.h>

#include <coroutine>

namespace mebrix::trust {

using namespace Qt::StringLiterals;

namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts a keychain job and resumes the awaiting coroutine when it has finished. The job deletes
// itself afterwards (auto-delete): a job may not be deleted while the backend still works on it,
// so even an abandoned await leaves the job to finish and clean up alone.
class JobAwaiter {
public:
    explicit JobAwaiter(QKeychain::Job* job)
        : m_job(job)
    {
        m_job->setAutoDelete(true);
        m_job->setInsecureFallback(false);
    }
    // Moved only before it is awaited (QCoro passes awaiters on by value).
    JobAwaiter(JobAwaiter&&) = default;
    JobAwaiter(const JobAwaiter&) = delete;
    JobAwaiter& operator=(const JobAwaiter&) = delete;
    ~JobAwaiter() { QObject::disconnect(m_connection); }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_connection = QObject::connect(
            m_job, &QKeychain::Job::finished, m_job, [this, awaiting](QKeychain::Job* job) {
                QObject::disconnect(m_connection);
                m_outcome.error = job->error();
                m_outcome.errorString = job->errorString();
                if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(job))
                    m_outcome.text = readJob->textData();
                awaiting.resume();
            });
        // The job runs from the event loop (start() only schedules it), so it cannot finish
        // before the connection above exists.
        m_job->start();
    }

    JobOutcome await_resume() { return std::move(m_outcome); }

private:
    QKeychain::Job* m_job;
    QMetaObject::Connection m_connection;
    JobOutcome m_outcome;
};

QString errorCodeName(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return u"NoError"_s;
    case QKeychain::EntryNotFound:
        return u"EntryNotFound"_s;
    case QKeychain::CouldNotDeleteEntry:
        return u"CouldNotDeleteEntry"_s;
    case QKeychain::AccessDeniedByUser:
        return u"AccessDeniedByUser"_s;
    case QKeychain::AccessDenied:
        return u"AccessDenied"_s;
    case QKeychain::NoBackendAvailable:
        return u"NoBackendAvailable"_s;
    case QKeychain::NotImplemented:
        return u"NotImplemented"_s;
    case QKeychain::OtherError:
        break;
    }
    return u"OtherError"_s;
}

// Throws for every outcome that is neither success nor `tolerated`.
void checkOutcome(const JobOutcome& outcome, const QString& verb, QKeychain::Error tolerated)
{
    if (outcome.error == QKeychain::NoError || outcome.error == tolerated)
        return;
    // No backend compiled in for this platform: the build lacks the storage, not the machine.
    if (outcome.error == QKeychain::NotImplemented)
        throw TrustStoreUnavailableException::notIncluded();
    const QString detail = outcome.errorString.isEmpty() ? errorCodeName(outcome.error) : outcome.errorString;
    throw TrustStoreUnavailableException::failed(verb, detail);
}

} // namespace

SecureStorageAdapter::SecureStorageAdapter(QString service)
    : m_service(std::move(service))
{
}

QString SecureStorageAdapter::defaultService()
{
    return u"com.drovanta.mebrix"_s;
}

QCoro::Task<std::optional<QString>> SecureStorageAdapter::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await JobAwaiter(job);
    checkOutcome(outcome, u"lesen"_s, QKeychain::EntryNotFound);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return outcome.text;
}

QCoro::Task<> SecureStorageAdapter::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await JobAwaiter(job);
    checkOutcome(outcome, u"schreiben"_s, QKeychain::NoError);
}

QCoro::Task<> SecureStorageAdapter::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await JobAwaiter(job);
    checkOutcome(outcome, u"loeschen"_s, QKeychain::EntryNotFound);
}

} // namespace mebrix::trust
