#include "fax/FaxSubmission.h"

#include "core/Error.h"
#include "core/TextRules.h"
#include "browser/BrowserHost.h"
#include "fax/PageDriver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace {

const QString SendFailed = QStringLiteral("Erreur lors de l'envoi du fax...");

// What the site's pages are known by: the tag, the attribute and a fragment of its
// value of the element each stage acts on, and the address fragment of each page.
struct ElementOnPage {
    const char *tag;
    const char *attribute;
    const char *fragment;
};
constexpr ElementOnPage TelephoneLink{"A", "HREF", "sommaire=telephone"};
constexpr ElementOnPage FaxFormLink{"A", "HREF", "tel_fax.pl"};
constexpr ElementOnPage RecipientInput{"INPUT", "id", "destinataire"};
constexpr ElementOnPage HideSenderBox{"INPUT", "name", "masque"};
constexpr ElementOnPage EmailReportBox{"INPUT", "name", "email_ack"};
constexpr ElementOnPage DocumentInput{"INPUT", "id", "document"};
constexpr ElementOnPage SendButton{"INPUT", "value", "Envoyer"};

int submissionLimitMs(int waitLimitMs, qint64 documentSize, qint64 bytesPerSecond)
{
    const qint64 ms = qint64(waitLimitMs) + documentSize * 1000 / bytesPerSecond;
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

} // namespace

FaxSubmission::FaxSubmission(PageDriver *driver, QObject *parent) : QObject(parent), m_driver(driver)
{
    connect(m_driver, &PageDriver::statusPosted, this, &FaxSubmission::post);
}

std::optional<QString> FaxSubmission::refusal(const FaxRequest &request)
{
    if (normalizeFaxNumber(request.recipient).isEmpty() || request.login.isEmpty()
        || request.password.isEmpty() || request.document.isEmpty())
        return QStringLiteral("Veuillez remplir tous les champs");
    const QFileInfo document(request.document);
    if (!document.exists() || document.isDir())
        return QStringLiteral("Le fichier PDF spécifié est introuvable");
    if (hasControlCharacter(request.document)) {
        // Such a name cannot reach the file chooser intact.
        return QStringLiteral("Le chemin du fichier PDF contient un retour à la ligne ou un "
                              "autre caractère de contrôle : renommez le fichier");
    }
    if (document.size() == 0) {
        // The site would answer with its form again, which looks like success.
        return QStringLiteral("Le fichier PDF spécifié est vide");
    }
    return std::nullopt;
}

void FaxSubmission::setHideSender(bool hide)
{
    m_hideSender = hide;
}

void FaxSubmission::setSlowUploadRate(qint64 bytesPerSecond)
{
    m_slowUploadRate = std::max<qint64>(1, bytesPerSecond);
}

void FaxSubmission::setJournal(Journal *journal, JournalEntry::Origin origin)
{
    m_journal = journal;
    m_origin = origin;
}

void FaxSubmission::interrupt()
{
    m_interrupted = true;
    m_driver->cancel();
}

void FaxSubmission::post(const StatusLine &line)
{
    if (line.kind == StatusKind::Failure)
        m_lastFailure = line.text;
    m_lastStatus = line.text;
    emit statusPosted(line);
}

FaxOutcome FaxSubmission::run(const FaxRequest &given)
{
    using Result = FaxOutcome::Result;
    m_driver->clearLimitReached();
    m_lastFailure.clear();
    m_lastStatus.clear();
    m_hideSender = given.hideSender;
    QElapsedTimer clock;
    clock.start();
    // The engine takes absolute paths only: a relative one would pass the checks here
    // and be dropped by the file chooser after the login.
    FaxRequest request = given;
    if (!request.document.isEmpty())
        request.document = QFileInfo(request.document).absoluteFilePath();
    m_journalRow.reset();
    m_journalBegun = false;
    m_journalNanoseconds = 0;
    m_journalOnPathNanoseconds = 0;
    if (const auto problem = refusal(request)) {
        beginJournal(request);
        const FaxOutcome refused{Result::Refused, *problem};
        m_lastStatus = *problem;
        finishJournal(refused, clock.elapsed());
        return refused;  // the log is not shown: the message box says it all
    }
    emit started();
    FaxOutcome outcome;
    // The row is begun by the procedure while the login request is on its way, or here
    // when the run ends before it.
    const auto begun = [&] {
        if (m_journalBegun)
            return;
        beginJournal(request);
        reportJournal();
    };
    try {
        outcome = m_interrupted ? FaxOutcome{Result::Failed, SendFailed} : runProcedure(request);
        begun();
    } catch (const Error &error) {
        begun();
        m_lastStatus = error.message();
        finishJournal({m_interrupted ? Result::Interrupted : Result::Failed, error.message()}, clock.elapsed());
        throw;
    } catch (...) {
        begun();
        finishJournal({m_interrupted ? Result::Interrupted : Result::Failed, m_lastStatus}, clock.elapsed());
        throw;
    }
    // The window that closed, or the process told to stop, says so itself.
    if (m_interrupted && outcome.result != Result::Sent)
        outcome = {Result::Interrupted, m_lastFailure};
    finishJournal(outcome, clock.elapsed());
    return outcome;
}

void FaxSubmission::beginJournal(const FaxRequest &request, bool whileLoggingIn)
{
    m_journalBegun = true;
    if (!m_journal)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto timed = qScopeGuard([&] {
        m_journalNanoseconds += clock.nsecsElapsed();
        if (!whileLoggingIn)
            m_journalOnPathNanoseconds += clock.nsecsElapsed();
    });
    JournalEntry entry;
    entry.startedAt = QDateTime::currentDateTimeUtc();
    entry.origin = m_origin;
    entry.login = request.login;
    entry.recipientTyped = request.recipient;
    entry.recipientSent = normalizeFaxNumber(request.recipient);
    entry.hideSender = request.hideSender;
    const QFileInfo document(request.document);
    entry.documentPath = request.documentFromStandardInput ? QStringLiteral("-")
                                                           : QDir::toNativeSeparators(request.document);
    entry.documentName = document.fileName();
    if (!request.document.isEmpty() && document.isFile()) {
        // One document sent to several recipients in turn is read once, while it
        // stays the same file.
        const DocumentDigest seen{document.absoluteFilePath(), document.size(), document.lastModified(), {}};
        if (!(seen.path == m_digest.path && seen.size == m_digest.size && seen.modified == m_digest.modified)) {
            m_digest = {};
            QFile file(request.document);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
                m_digest = {seen.path, file.size(), seen.modified, QString::fromLatin1(hash.result().toHex())};
        }
        if (!m_digest.sha256.isEmpty()) {
            entry.documentSize = m_digest.size;
            entry.documentSha256 = m_digest.sha256;
        }
    }
    m_journalRow = m_journal->begin(entry);
}

void FaxSubmission::reportJournal()
{
    if (!m_journal)
        return;
    if (!m_journal->movedAsidePath().isEmpty() && !m_journalMoveReported) {
        m_journalMoveReported = true;
        post(StatusLine::info(QStringLiteral("Le journal des envois était endommagé : il a été mis de côté "
                                             "sous le nom %1, et un nouveau journal commence.")
                                  .arg(QFileInfo(m_journal->movedAsidePath()).fileName())));
    }
    if (!m_journalRow)
        post(StatusLine::info(QStringLiteral("Le journal des envois n'a pas pu être écrit : ") + m_journal->problem()));
}

void FaxSubmission::finishJournal(const FaxOutcome &outcome, qint64 durationMs)
{
    if (!m_journal || !m_journalRow)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto timed = qScopeGuard([&] { m_journalNanoseconds += clock.nsecsElapsed(); });
    using Result = FaxOutcome::Result;
    using Outcome = JournalEntry::Outcome;
    Outcome recorded = Outcome::Failed;
    switch (outcome.result) {
    case Result::Sent:
        recorded = Outcome::Sent;
        break;
    case Result::QuotaReached:
        recorded = Outcome::QuotaReached;
        break;
    case Result::Refused:
        recorded = Outcome::Refused;
        break;
    case Result::Failed:
        recorded = Outcome::Failed;
        break;
    case Result::Interrupted:
        recorded = Outcome::Interrupted;
        break;
    }
    const bool written = m_journal->finish(*m_journalRow, recorded, m_lastStatus, QDateTime::currentDateTimeUtc(),
                                           durationMs);
    m_journalOnPathNanoseconds += clock.nsecsElapsed();
    m_journalRow.reset();
    if (!written && outcome.result != Result::Refused)
        post(StatusLine::info(QStringLiteral("Le journal des envois n'a pas pu être écrit : ") + m_journal->problem()));
}

FaxOutcome FaxSubmission::runProcedure(const FaxRequest &request)
{
    using Result = FaxOutcome::Result;
    const QString fax = normalizeFaxNumber(request.recipient);

    post(StatusLine::command(QStringLiteral("Connexion au site Nubo...")));
    try {
        m_driver->setWaitLimitMs(request.site.waitLimitMs);
        const QUrl login = buildLoginAddress(parseSiteAddress(request.site.address), request.login, request.password);
        // The row is written while the login request is on its way: the send does not
        // wait for the journal. Nothing here lets events run before the wait begins.
        m_driver->browser()->navigate(login);
        beginJournal(request, true);
        m_driver->waitForPage(QStringLiteral("console.pl"));
        reportJournal();
    } catch (const std::exception &error) {
        if (!m_journalBegun)
            beginJournal(request);
        reportJournal();
        const auto *ours = dynamic_cast<const Error *>(&error);
        post(StatusLine::failure(QStringLiteral("L'erreur suivante s'est produite lors de la connexion :")));
        post(StatusLine::failure(QStringLiteral("  ") + (ours ? ours->message() : QString::fromLocal8Bit(error.what()))));
        return {Result::Failed, m_lastFailure};
    }
    post(StatusLine::info(QStringLiteral("Connecté.")));
    post(StatusLine::command(QStringLiteral("Accès au service d'envoi de fax...")));

    // Each stage acts on the first element that matches; when there is none the
    // run ends with the same line, whatever the stage.
    int index = -1;
    const auto find = [&](const ElementOnPage &element) {
        index = m_driver->findElement(QLatin1String(element.tag), QLatin1String(element.attribute), 1,
                                      QLatin1String(element.fragment));
        if (index == -1)
            post(StatusLine::failure(SendFailed));
        return index != -1;
    };
    const FaxOutcome failed{Result::Failed, SendFailed};

    if (!find(TelephoneLink))
        return failed;
    m_driver->click(index);
    m_driver->waitForPage(QStringLiteral("sommaire=telephone"));

    post(StatusLine::command(QStringLiteral("Envoi du document...")));
    if (!find(FaxFormLink))
        return failed;
    m_driver->click(index);
    m_driver->waitForPage(QStringLiteral("tel_fax.pl"));

    if (!find(RecipientInput))
        return failed;
    m_driver->setValue(index, fax);
    if (!find(HideSenderBox))
        return failed;
    m_driver->setChecked(index, m_hideSender);  // read now: it may change during a run
    if (!find(EmailReportBox))
        return failed;
    m_driver->setChecked(index, true);
    if (!find(DocumentInput))
        return failed;
    m_driver->attachFile(index, request.document);
    // Never submit the form without the document: the result page would look the same.
    if (!m_driver->fileInputHolds(index, request.document)) {
        post(StatusLine::failure(SendFailed));
        return failed;
    }

    if (!find(SendButton))
        return failed;
    m_driver->click(index);
    // The answer comes once the document is up: its wait grows with the document.
    try {
        m_driver->waitForPage(QStringLiteral("tel_fax.pl"),
                              submissionLimitMs(request.site.waitLimitMs, QFileInfo(request.document).size(),
                                                m_slowUploadRate));
    } catch (...) {
        // No failure is reported while the site may still get the fax: the upload is
        // abandoned first.
        m_driver->stop();
        throw;
    }
    if (!m_driver->limitReached() && !m_driver->pageLoaded(QStringLiteral("tel_fax.pl"))) {
        // The wait ended without the site's answer (the window was closed or hidden):
        // the fax is not claimed, and its upload is abandoned.
        m_driver->stop();
        post(StatusLine::failure(SendFailed));
        return failed;
    }

    if (m_driver->limitReached()) {
        const QString quota = QStringLiteral("La limite maximale d'envoi de fax a été atteinte");
        post(StatusLine::failure(quota));
        return {Result::QuotaReached, quota};
    }
    post(StatusLine::info(QStringLiteral("Fax envoyé.")));
    post(StatusLine::info(QStringLiteral("Vous allez recevoir le rapport par e-mail.")));
    return {Result::Sent, QString()};
}
