#include "fax/FaxSubmission.h"

#include "core/Error.h"
#include "core/ExitStatusAndFolders.h"
#include "core/TextRules.h"
#include "browser/BrowserHost.h"
#include "fax/NuboSite.h"
#include "fax/PageDriver.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

const QString SendFailed = QStringLiteral("Erreur lors de l'envoi du fax...");
const QString LoginFailed = QStringLiteral("L'erreur suivante s'est produite lors de la connexion :");
const QString QuotaText = QStringLiteral("La limite maximale d'envoi de fax a été atteinte");
const QString RejectedText = QStringLiteral("Le site a refusé le fax :");
// The print backend quotes it too when the program's own line did not reach it.
const QString UncertainText = QString::fromUtf8(zirired::UncertainSendText);
const QString InterruptedText = QStringLiteral("Envoi interrompu.");

using namespace NuboSite;

// The first element of the page that matches, -1 when there is none.
int findFirst(PageDriver *driver, const Element &element)
{
    return driver->findElement(element.tag, element.attribute, 1, element.valuePart);
}

int submissionLimitMs(int waitLimitMs, qint64 documentSize, qint64 bytesPerSecond)
{
    const qint64 ms = qint64(waitLimitMs) + documentSize * 1000 / bytesPerSecond;
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

} // namespace

FaxSubmission::FaxSubmission(PageDriver *driver, QObject *parent) : QObject(parent), m_driver(driver)
{
    connect(m_driver, &PageDriver::statusPosted, this, &FaxSubmission::post);
    m_driver->setQuotaPage(QuotaPage);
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

void FaxSubmission::interrupt()
{
    m_interrupted = true;
    m_driver->cancel();
}

void FaxSubmission::post(const StatusLine &line)
{
    emit statusPosted(line);
}

FaxOutcome FaxSubmission::run(const FaxRequest &given)
{
    m_hideSender = given.hideSender;
    m_password = given.password;
    QElapsedTimer clock;
    clock.start();
    // The engine takes absolute paths only: a relative one would pass the checks here
    // and be dropped by the file chooser after the login.
    FaxRequest request = given;
    if (!request.document.isEmpty())
        request.document = QFileInfo(request.document).absoluteFilePath();
    m_record.reset();
    if (const auto problem = refusal(request)) {
        m_record.begin(request);
        const FaxOutcome refused{FaxResult::Refused, *problem};
        m_record.finish(refused, clock.elapsed());  // the box says it all, the journal's trouble too
        return refused;  // the log is not shown
    }
    emit started();
    FaxOutcome outcome;
    try {
        outcome = m_interrupted ? interrupted() : runProcedure(request);
    } catch (const std::exception &error) {
        // Nothing the procedure does throws once the document is on its way: this is
        // before the click on the form's button.
        const auto *ours = dynamic_cast<const Error *>(&error);
        outcome = m_interrupted ? interrupted()
                                : fail(FaxResult::Failed, ours ? ours->message() : QString::fromLocal8Bit(error.what()),
                                       true);
    } catch (...) {
        outcome = fail(FaxResult::Failed, SendFailed, true);
    }
    // The row is begun by the procedure while the login request is on its way, or here
    // when the run ends before it.
    if (!m_record.begun()) {
        m_record.begin(request);
        reportJournal();
    }
    if (const std::optional<StatusLine> trouble = m_record.finish(outcome, clock.elapsed()))
        post(*trouble);
    return outcome;
}

FaxOutcome FaxSubmission::fail(FaxResult result, const QString &message, bool unexpectedFault)
{
    post(StatusLine::failure(message));
    return {result, message, unexpectedFault};
}

FaxOutcome FaxSubmission::interrupted()
{
    // The window that closes, or the process told to stop, says so itself: the log
    // ends as a lookup on a page nobody waits for any more does.
    post(StatusLine::failure(SendFailed));
    return interruptedOutcome();
}

FaxOutcome FaxSubmission::interruptedOutcome()
{
    return {FaxResult::Interrupted, InterruptedText};
}

QString FaxSubmission::quoted(const QString &siteWords) const
{
    // A site that echoes what it was sent must not put the password in our log.
    if (m_password.size() < 4)
        return siteWords;
    return QString(siteWords).replace(m_password, QStringLiteral("•••"));
}

void FaxSubmission::reportJournal()
{
    for (const StatusLine &line : m_record.journalWarnings())
        post(line);
}

std::optional<FaxOutcome> FaxSubmission::logIn(const FaxRequest &request, int *telephoneLink)
{
    post(StatusLine::command(QStringLiteral("Connexion au site Nubo...")));
    PageWait wait;
    try {
        m_driver->setWaitLimitMs(request.site.waitLimitMs);
        const QUrl login = buildLoginAddress(parseSiteAddress(request.site.address), request.login, request.password);
        // The row is written while the login request is on its way: the send does not
        // wait for the journal. Nothing here lets events run before the wait begins.
        m_driver->browser()->navigate(login);
        m_record.begin(request, RunRecord::WhileWaiting);
        wait = m_driver->waitForPage(ConsolePage);
    } catch (const Error &error) {
        wait = {PageWait::End::LoadFailed, error.message(), LoadFailure::Kind::NotReached};
    }
    if (!m_record.begun())
        m_record.begin(request);
    reportJournal();
    switch (wait.end) {
    case PageWait::End::Arrived:
    case PageWait::End::QuotaPage:  // the next stage finds nothing to act on there
        // The console is read as soon as it is parsed; an error status the engine
        // tells once its load has ended is the connection's failure still.
        *telephoneLink = findFirst(m_driver, TelephoneLink);
        if (*telephoneLink != -1 || !m_driver->pageFailure())
            return std::nullopt;
        wait.message = m_driver->pageFailure()->message;
        break;
    case PageWait::End::Cancelled:
        return interrupted();
    default:
        break;
    }
    post(StatusLine::failure(LoginFailed));
    post(StatusLine::failure(QStringLiteral("  ") + quoted(wait.message)));
    return FaxOutcome{FaxResult::Failed, QStringLiteral("%1 %2").arg(LoginFailed, quoted(wait.message))};
}

FaxOutcome FaxSubmission::runProcedure(const FaxRequest &request)
{
    const QString fax = normalizeFaxNumber(request.recipient);
    int index = -1;
    if (std::optional<FaxOutcome> ended = logIn(request, &index))
        return *ended;
    post(StatusLine::info(QStringLiteral("Connecté.")));
    post(StatusLine::command(QStringLiteral("Accès au service d'envoi de fax...")));

    // Each stage acts on the first element that matches; when there is none the
    // run ends with the same line, whatever the stage.
    const auto find = [&](const Element &element) {
        index = findFirst(m_driver, element);
        return index != -1;
    };
    // Before the form's button is clicked nothing has reached the site: a run that
    // stops is interrupted, a wait that fails is a failure the window reports.
    const auto notFound = [&] {
        if (m_interrupted)
            return interrupted();
        // A page whose load failed after it was parsed (an error status) says why.
        if (const std::optional<LoadFailure> failure = m_driver->pageFailure())
            return fail(FaxResult::Failed, quoted(failure->message), true);
        return fail(FaxResult::Failed, SendFailed, false);
    };
    // A wait's end other than its page and the quota page (after which the next stage
    // finds nothing to act on) ends the run.
    std::optional<FaxOutcome> ended;
    const auto goesOn = [&](const PageWait &wait) {
        if (wait.arrived() || wait.end == PageWait::End::QuotaPage)
            return true;
        ended = wait.end == PageWait::End::Cancelled ? interrupted()
                                                     : fail(FaxResult::Failed, quoted(wait.message), true);
        return false;
    };

    if (index == -1)
        return notFound();
    m_driver->click(index);
    if (!goesOn(m_driver->waitForPage(TelephonePage)))
        return *ended;

    post(StatusLine::command(QStringLiteral("Envoi du document...")));
    if (!find(FaxFormLink))
        return notFound();
    m_driver->click(index);
    if (!goesOn(m_driver->waitForPage(FaxFormPage)))
        return *ended;

    if (!find(RecipientInput))
        return notFound();
    m_driver->setValue(index, fax);
    if (!find(HideSenderBox))
        return notFound();
    m_driver->setChecked(index, m_hideSender);  // read now: it may change during a run
    if (!find(EmailReportBox))
        return notFound();
    m_driver->setChecked(index, true);
    if (!find(DocumentInput))
        return notFound();
    m_driver->attachFile(index, request.document);
    // Never submit the form without the document: the result page would look the same.
    if (!m_driver->fileInputHolds(index, request.document))
        return notFound();
    if (!find(SendButton))
        return notFound();
    return submitForm(request, index);
}

FaxOutcome FaxSubmission::submitForm(const FaxRequest &request, int sendButton)
{
    // From the click on, the site may get the fax: a run that ends without its answer
    // is uncertain, never a plain failure, so that nobody sends it twice.
    const auto uncertain = [&](const QString &cause, bool unexpectedFault) {
        m_driver->stop();  // an upload under way goes no further
        if (!cause.isEmpty())
            post(StatusLine::failure(quoted(cause)));
        return fail(FaxResult::Uncertain, UncertainText, unexpectedFault);
    };
    PageWait wait;
    try {
        m_driver->click(sendButton);
        // The answer comes once the document is up: its wait grows with the document.
        wait = m_driver->waitForPage(FaxFormPage,
                                     submissionLimitMs(request.site.waitLimitMs, QFileInfo(request.document).size(),
                                                       m_slowUploadRate));
    } catch (const Error &error) {
        return uncertain(error.message(), true);
    }
    // The answer is read once parsed; whether the site served it without an error
    // status, the engine tells once its own style sheets and scripts are in.
    if (wait.arrived())
        wait = m_driver->waitForLoadEnd();
    switch (wait.end) {
    case PageWait::End::Arrived:
        break;
    case PageWait::End::QuotaPage:
        return fail(FaxResult::QuotaReached, QuotaText, false);
    case PageWait::End::Cancelled:
        return uncertain(QString(), false);
    case PageWait::End::LoadFailed:
        // An error status is the site's answer; a connection never made proves it got
        // nothing. Anything else broke off after the request may have arrived.
        if (wait.failure != LoadFailure::Kind::Broken)
            return fail(FaxResult::Failed, quoted(wait.message), true);
        return uncertain(wait.message, true);
    case PageWait::End::StoppedElsewhere:
        // The site answered with a page of its own (an expired session, say).
        return fail(FaxResult::Failed, quoted(wait.message), true);
    case PageWait::End::TimedOut:
    case PageWait::End::ProcessGone:
        return uncertain(wait.message, true);
    }
    // The site's answer. Its fax form again, in direct answer to the submission, is its
    // refusal; a page it sent the browser on to is its result, whatever it offers next.
    try {
        const PageText page = m_driver->pageText();
        const bool formAgain = findFirst(m_driver, DocumentInput) != -1 && findFirst(m_driver, SendButton) != -1;
        if (formAgain && !page.redirected) {
            const QString words = quoted(page.message());
            post(StatusLine::failure(RejectedText));
            if (!words.isEmpty())
                post(StatusLine::failure(QStringLiteral("  ") + words));
            return {FaxResult::Rejected, words.isEmpty() ? RejectedText : QStringLiteral("%1 %2").arg(RejectedText, words)};
        }
    } catch (const Error &error) {
        // The answer came, and its page stopped answering: nobody can say which it was.
        return uncertain(error.message(), true);
    }
    const QString reportByEmail = QStringLiteral("Vous allez recevoir le rapport par e-mail.");
    post(StatusLine::info(QStringLiteral("Fax envoyé.")));
    post(StatusLine::info(reportByEmail));
    return {FaxResult::Sent, reportByEmail};
}
