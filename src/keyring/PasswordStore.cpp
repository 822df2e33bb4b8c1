#include "keyring/PasswordStore.h"

#include "platform/KeyringLabel.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// A job whose answer did not come in time still runs: QtKeychain runs its jobs one
// after the other, so every later one would wait behind it. Until it ends, the
// keyring counts as not answering, without a new wait.
bool g_jobOutstanding = false;

struct Ending {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
};

// Starts the job and waits for its finished() or the bound, whichever comes first.
// The job is deleted once it has finished, now or later: QtKeychain's callbacks
// hold it until then.
Ending waitFor(QKeychain::Job *job, int waitMs, QByteArray *data = nullptr)
{
    Ending ending;
    if (g_jobOutstanding) {
        delete job;  // never started
        return ending;
    }
    job->setAutoDelete(false);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        ending.finished = true;
        ending.error = job->error();
        ending.errorString = job->errorString();
        if (data) {
            if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(job))
                *data = reading->binaryData();
        }
        loop.quit();
    });
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    bound.start(waitMs);
    // Keys and clicks wait: nothing of the window runs in the middle of a save.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (ending.finished) {
        job->deleteLater();
        return ending;
    }
    g_jobOutstanding = true;
    QObject::connect(job, &QKeychain::Job::finished, job, [job] {
        g_jobOutstanding = false;
        job->deleteLater();
    });
    return ending;
}

PasswordStore::Result resultOf(const Ending &ending)
{
    PasswordStore::Result result;
    if (!ending.finished) {
        result.answer = PasswordStore::Answer::TimedOut;
        return result;
    }
    switch (ending.error) {
    case QKeychain::NoError:
        result.answer = PasswordStore::Answer::Done;
        break;
    case QKeychain::EntryNotFound:
        result.answer = PasswordStore::Answer::NoEntry;
        break;
    default:
        result.answer = PasswordStore::Answer::NoKeyring;
        result.errorString = ending.errorString;
        break;
    }
    return result;
}

} // namespace

bool PasswordStore::isUsablePassword(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError() && !text.isEmpty();
}

PasswordStore::Result PasswordStore::read(const QString &login) const
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(login);
    QByteArray data;
    Result result = resultOf(waitFor(job, m_waitMs, &data));
    if (result.answer == Answer::Done) {
        if (isUsablePassword(data))
            result.password = QString::fromUtf8(data);
        else
            result.answer = Answer::NoEntry;
    }
    return result;
}

PasswordStore::Result PasswordStore::write(const QString &login, const QString &password) const
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(login);
    job->setTextData(password);
    const Result result = resultOf(waitFor(job, m_waitMs));
    // Named so that its owner knows it in the keyring's own manager; the password
    // works whatever the name.
    if (result.answer == Answer::Done)
        setKeyringEntryLabel(serviceName(), login, entryLabel(login), m_waitMs);
    return result;
}

QString PasswordStore::entryLabel(const QString &login)
{
    return QStringLiteral("Zirired — Nubo %1").arg(login);
}

PasswordStore::Result PasswordStore::remove(const QString &login) const
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(login);
    Result result = resultOf(waitFor(job, m_waitMs));
    // Nothing to remove is no failure: the entry is gone either way.
    if (result.answer == Answer::NoEntry)
        result.answer = Answer::Done;
    return result;
}
