#include "fax/FaxSubmission.h"

#include "core/ExitStatusAndFolders.h"
#include "core/TextRules.h"
#include "browser/BrowserHost.h"
#include "fax/NuboSite.h"
#include "fax/PageDriver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString SendFailed = QStringLiteral("Erreur lors de l'envoi du fax...");
const QString LoginFailed = QStringLiteral("L'erreur suivante s'est produite lors de la connexion :");
const QString QuotaText = QStringLiteral("La limite maximale d'envoi de fax a été atteinte");
const QString RejectedText = QStringLiteral("Le site a refusé le fax :");
// The print backend quotes it too when the program's own line did not reach it.
const QString UncertainText = QString::fromUtf8(zirired::UncertainSendText);
const QString InterruptedText = QStringLiteral("Envoi interrompu.");
const QString NothingSentText = QStringLiteral("Le bouton « Envoyer » du site n'a rien envoyé : le fax n'est pas parti.");
// What the browser says first of a site it never reached (BrowserHost.cpp): the same
// for a login page that did not come in time.
const QString SiteUnreachableText =
    QStringLiteral("Le site Nubo ne répond pas : vérifiez votre connexion à Internet, puis réessayez.");
const QString EmptyFieldText = QStringLiteral("Veuillez remplir tous les champs");

using namespace NuboSite;

ElementQuery queryFor(const Element &element, bool usable = false)
{
    return {element.tag, element.attribute, element.valuePart, 1, usable};
}

// What a page at rest lacks, in words a user reads: the page by its title (else its
// address), what it lacks, then what it says.
QString missingText(const Element &element, const PageWait &wait, const QString &address)
{
    const QString title = wait.page.shownTitle();
    const QString page = title.isEmpty() ? QStringLiteral("La page %1").arg(address)
                                         : QStringLiteral("La page « %1 »").arg(title);
    QString text;
    if (wait.end == PageWait::End::Unusable)
        text = QStringLiteral("Le bouton « Envoyer » du site reste désactivé : le fax n'est pas parti.");
    else if (element.kind == Element::Kind::Link)
        text = page + QStringLiteral(" ne propose pas l'envoi de fax.");
    else if (element.kind == Element::Kind::Field)
        text = page + QStringLiteral(" n'a pas le formulaire de fax attendu : il y manque le champ « %1 ».")
                          .arg(element.valuePart);
    else
        text = page + QStringLiteral(" n'a pas le bouton « Envoyer » du formulaire de fax.");
    // A button that stays disabled is named; the form's own words add nothing to it.
    if (const QString words = wait.page.message(); !words.isEmpty() && wait.end != PageWait::End::Unusable)
        text += QStringLiteral(" Le site indique : « %1 »").arg(words);
    return text;
}

int submissionLimitMs(int waitLimitMs, qint64 documentSize, qint64 bytesPerSecond)
{
    const qint64 ms = qint64(waitLimitMs) + documentSize * 1000 / bytesPerSecond;
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

} // namespace

FaxSubmission::FaxSubmission(PageDriver *driver, QObject *parent) : QObject(parent), m_driver(driver)
{
    m_driver->setQuotaPage(QuotaPage);
    connect(m_driver->browser(), &BrowserHost::submissionLeft, this, [this] {
        if (m_submitting)
            emit submissionLeft();
    });
}

std::optional<QString> FaxSubmission::refusal(const FaxRequest &request)
{
    if (const std::optional<QString> why = fieldsRefusal(request))
        return why;
    return documentsRefusal(request);
}

std::optional<QString> FaxSubmission::fieldsRefusal(const FaxRequest &request)
{
    if (normalizeFaxNumber(request.recipient).isEmpty() || request.login.isEmpty()
        || request.password.isEmpty() || request.documents.isEmpty()
        || std::any_of(request.documents.cbegin(), request.documents.cend(),
                       [](const QString &path) { return path.isEmpty(); }))
        return EmptyFieldText;
    return std::nullopt;
}

std::optional<QString> FaxSubmission::documentsRefusal(const FaxRequest &request)
{
    if (const std::optional<QString> why = pathsRefusal(request))
        return why;
    return FaxComposer::refusal(content(request));
}

std::optional<QString> FaxSubmission::pathsRefusal(const FaxRequest &request)
{
    if (request.documents.isEmpty())
        return EmptyFieldText;
    for (const QString &path : request.documents) {
        if (hasControlCharacter(path)) {
            // Such a name cannot reach the file chooser intact.
            return QStringLiteral("Le chemin du fichier PDF contient un retour à la ligne ou un "
                                  "autre caractère de contrôle : renommez le fichier");
        }
    }
    // One document is the field's, and named in it: the window's words; of several,
    // the composer's name the file.
    if (request.documents.size() == 1) {
        const QFileInfo document(request.documents.first());
        if (!document.exists() || document.isDir())
            return QStringLiteral("Le fichier PDF spécifié est introuvable");
        if (document.size() == 0) {
            // The site would answer with its form again, which looks like success.
            return QStringLiteral("Le fichier PDF spécifié est vide");
        }
    }
    return std::nullopt;
}

FaxContent FaxSubmission::content(const FaxRequest &request, const QString &recipientName)
{
    FaxContent content;
    content.documents = request.documents;
    if (request.cover) {
        CoverPage cover;
        cover.senderName = request.cover->senderName;
        if (!request.hideSender)
            cover.senderNumber = request.login;
        cover.recipientName = recipientName;
        cover.recipientNumber = request.recipient.trimmed();
        cover.subject = request.cover->subject;
        cover.message = request.cover->message;
        cover.date = QDate::currentDate();
        content.cover = cover;
    }
    return content;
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
    m_runStopped = false;
    m_driver->cancel();
}

void FaxSubmission::stopRun()
{
    if (!m_running || m_driver->isCancelled())
        return;
    m_runStopped = true;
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
    m_running = true;
    const auto ended = qScopeGuard([this] {
        m_running = false;
        m_fax = {};
        if (std::exchange(m_runStopped, false))
            m_driver->resume();
    });
    QElapsedTimer clock;
    clock.start();
    // The engine takes absolute paths only: a relative one would pass the checks here
    // and be dropped by the file chooser after the login.
    FaxRequest request = given;
    for (QString &document : request.documents) {
        if (!document.isEmpty())
            document = QFileInfo(document).absoluteFilePath();
    }
    m_record.reset();
    m_fax = {};
    QTemporaryDir composing;  // the composed fax, removed once the run has ended
    // The fields and the paths; the documents themselves are opened once, by the
    // composition, which refuses them in the same words.
    std::optional<QString> problem = fieldsRefusal(request);
    if (!problem)
        problem = pathsRefusal(request);
    if (!problem) {
        QString why;
        const QString recipientName = m_record.contactName(request.recipient);
        if (!composing.isValid())
            problem = QStringLiteral("Le fax n'a pas pu être préparé : %1").arg(composing.errorString());
        else if (!FaxComposer::compose(content(request, recipientName), composing.path(), &m_fax, &why))
            problem = why;
    }
    if (problem) {
        const FaxOutcome refused{FaxResult::Refused, *problem};
        // A field left empty is a try, not a send: the journal keeps the documents refused.
        if (*problem != EmptyFieldText) {
            m_record.begin(request);
            m_record.finish(refused, clock.elapsed());  // the box says it all, the journal's trouble too
        }
        return refused;  // the log is not shown
    }
    m_record.setFax(m_fax);
    emit started();
    if (m_fax.pages > 0)
        post(StatusLine::info(QStringLiteral("Document : %1").arg(pagesText(m_fax.pages))));
    FaxOutcome outcome = m_driver->isCancelled() ? interrupted() : runProcedure(request);
    outcome.pages = m_fax.pages;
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

qint64 FaxSubmission::uploadSize() const
{
    return m_fax.path.isEmpty() ? -1 : QFileInfo(m_fax.path).size();
}

QString FaxSubmission::pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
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

QString FaxSubmission::readAnswer(PageText *page, bool *formAgain)
{
    QString unanswered;
    *page = m_driver->pageText(&unanswered);
    const PageCall documentInput = findOnPage(DocumentInput);
    const PageCall sendButton = findOnPage(SendButton);
    for (const QString &why : {unanswered, documentInput.errorString, sendButton.errorString}) {
        if (!why.isEmpty())
            return why;
    }
    *formAgain = documentInput.value.toInt(-1) != -1 && sendButton.value.toInt(-1) != -1;
    return {};
}

PageCall FaxSubmission::findOnPage(const Element &element)
{
    return m_driver->browser()->call(QStringLiteral("findElement"),
                                     QJsonArray{element.tag, element.attribute, 1, element.valuePart});
}

FaxOutcome FaxSubmission::stageEnded(const Element &element, const PageWait &wait)
{
    using End = PageWait::End;
    switch (wait.end) {
    case End::Cancelled:
        return interrupted();
    case End::NotThere:
    case End::Unusable:
        // A page whose load failed after it was parsed (an error status) says why.
        if (const std::optional<LoadFailure> failure = m_driver->pageFailure())
            return fail(FaxResult::Failed, quoted(failure->message), true);
        post(StatusLine::failure(SendFailed));
        return fail(FaxResult::Failed, quoted(missingText(element, wait, addressForDisplay(m_driver->browser()->url()))),
                    true);
    default:
        return fail(FaxResult::Failed, quoted(wait.message), true);
    }
}

std::optional<FaxOutcome> FaxSubmission::logIn(const FaxRequest &request, PageWait *telephoneLink)
{
    post(StatusLine::command(QStringLiteral("Connexion au site Nubo...")));
    m_driver->setWaitLimitMs(request.site.waitLimitMs);
    QString addressError;
    PageWait wait;
    if (const std::optional<QUrl> site = checkedSiteAddress(request.site.address, &addressError)) {
        // The row is written while the login request is on its way: the send does not
        // wait for the journal. Nothing here lets events run before the wait begins.
        m_driver->startLoading(buildLoginAddress(*site, request.login, request.password));
        m_record.begin(request, RunRecord::WhileWaiting);
        wait = m_driver->waitForPage(ConsolePage);
    } else {
        wait = {PageWait::End::LoadFailed, addressError, LoadFailure::Kind::NotReached};
    }
    if (!m_record.begun())
        m_record.begin(request);
    reportJournal();
    switch (wait.end) {
    case PageWait::End::Arrived:
    case PageWait::End::QuotaPage:  // the next stage finds nothing to act on there
        // The console is read as soon as it is parsed; an error status the engine
        // tells once its load has ended is the connection's failure still.
        *telephoneLink = m_driver->waitForElement(queryFor(TelephoneLink));
        if (telephoneLink->arrived() || !m_driver->pageFailure())
            return std::nullopt;
        wait.message = m_driver->pageFailure()->message;
        break;
    case PageWait::End::Cancelled:
        return interrupted();
    default:
        break;
    }
    if (wait.end == PageWait::End::TimedOut)
        wait.message = QStringLiteral("%1 %2").arg(SiteUnreachableText, wait.message);
    post(StatusLine::failure(LoginFailed));
    post(StatusLine::failure(QStringLiteral("  ") + quoted(wait.message)));
    return FaxOutcome{FaxResult::Failed, QStringLiteral("%1 %2").arg(LoginFailed, quoted(wait.message))};
}

FaxOutcome FaxSubmission::runProcedure(const FaxRequest &request)
{
    const QString fax = normalizeFaxNumber(request.recipient);
    PageWait found;
    if (std::optional<FaxOutcome> ended = logIn(request, &found))
        return *ended;
    post(StatusLine::info(QStringLiteral("Connecté.")));
    post(StatusLine::command(QStringLiteral("Accès au service d'envoi de fax...")));

    // Each stage waits for its element, then acts on it; a page at rest without it
    // ends the run, saying what the page lacks and what it says.
    const Element *looked = &TelephoneLink;
    const auto find = [&](const Element &element, bool usable = false) {
        looked = &element;
        found = m_driver->waitForElement(queryFor(element, usable));
        return found.arrived();
    };
    // An action on an element found: a page that fails to answer ends the run.
    std::optional<FaxOutcome> ended;
    const auto acted = [&](const PageCall &call) {
        if (call.ok())
            return true;
        ended = m_driver->isCancelled() ? interrupted() : fail(FaxResult::Failed, quoted(call.errorString), true);
        return false;
    };
    // A wait's end other than its page and the quota page (after which the next stage
    // finds nothing to act on) ends the run.
    const auto goesOn = [&](const PageWait &wait) {
        if (wait.arrived() || wait.end == PageWait::End::QuotaPage)
            return true;
        ended = wait.end == PageWait::End::Cancelled ? interrupted()
                                                     : fail(FaxResult::Failed, quoted(wait.message), true);
        return false;
    };

    if (!found.arrived())
        return stageEnded(*looked, found);
    if (!acted(m_driver->click(found.element)) || !goesOn(m_driver->waitForPage(TelephonePage)))
        return *ended;

    post(StatusLine::command(QStringLiteral("Envoi du document...")));
    if (!find(FaxFormLink))
        return stageEnded(*looked, found);
    if (!acted(m_driver->click(found.element)) || !goesOn(m_driver->waitForPage(FaxFormPage)))
        return *ended;

    if (!find(RecipientInput))
        return stageEnded(*looked, found);
    if (!acted(m_driver->setValue(found.element, fax)))
        return *ended;
    if (!find(HideSenderBox))
        return stageEnded(*looked, found);
    if (!acted(m_driver->setChecked(found.element, m_hideSender)))  // read now: it may change during a run
        return *ended;
    if (!find(EmailReportBox))
        return stageEnded(*looked, found);
    if (!acted(m_driver->setChecked(found.element, true)))
        return *ended;
    if (!find(DocumentInput))
        return stageEnded(*looked, found);
    const int documentInput = found.element;
    if (const PageWait attached = m_driver->attachFile(documentInput, m_fax.path); !attached.arrived()) {
        if (attached.end == PageWait::End::Cancelled)
            return interrupted();
        if (attached.end != PageWait::End::PageError)
            return fail(FaxResult::Failed, quoted(attached.message), true);
        // A document gone meanwhile: its line, then the run's end.
        post(StatusLine::failure(attached.message));
        return fail(FaxResult::Failed, SendFailed, false);
    }
    // Never submit the form without the document: the result page would look the same.
    if (!m_driver->fileInputHolds(documentInput, m_fax.path))
        return m_driver->isCancelled() ? interrupted() : fail(FaxResult::Failed, SendFailed, false);
    // The site's script may enable its button only once a document is chosen.
    if (!find(SendButton, true))
        return stageEnded(*looked, found);
    return submitForm(request, found.element);
}

FaxOutcome FaxSubmission::submitForm(const FaxRequest &request, int sendButton)
{
    // From the moment the form leaves, the site may get the fax: a run that ends
    // without its answer is uncertain, never a plain failure, so that nobody sends it
    // twice. Before it leaves, nothing has gone.
    const auto uncertain = [&](const QString &cause, bool unexpectedFault) {
        m_driver->stop();  // an upload under way goes no further
        if (!cause.isEmpty())
            post(StatusLine::failure(quoted(cause)));
        return fail(FaxResult::Uncertain, UncertainText, unexpectedFault);
    };
    m_driver->forgetSubmission();
    m_submitting = true;
    const auto submitted = qScopeGuard([this] { m_submitting = false; });
    const PageCall clicked = m_driver->click(sendButton);
    const PageWait left = m_driver->waitForSubmission();
    if (!left.arrived()) {
        if (left.end == PageWait::End::Cancelled)
            return interrupted();
        if (left.end == PageWait::End::NotThere) {
            post(StatusLine::failure(SendFailed));
            return fail(FaxResult::Failed, NothingSentText, true);
        }
        // The click itself failed and nothing left: nothing went.
        return fail(FaxResult::Failed, quoted(clicked.ok() ? left.message : clicked.errorString), true);
    }
    // The answer comes once the document is up: its wait grows with the document.
    PageWait wait = m_driver->waitForPage(
        FaxFormPage, submissionLimitMs(request.site.waitLimitMs, uploadSize(), m_slowUploadRate));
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
    default:
        return uncertain(wait.message, true);
    }
    // The site's answer. Its fax form again, in direct answer to the submission, is its
    // refusal; a page it sent the browser on to is its result, whatever it offers next.
    // The answer came, and a page that stops answering now leaves nobody able to say which it was.
    PageText page;
    bool formAgain = false;
    if (const QString why = readAnswer(&page, &formAgain); !why.isEmpty())
        return uncertain(why, true);
    if (!formAgain && !page.redirected && page.scripted) {
        // A page with scripts of its own may still be drawing its form (a refusal
        // drawn by script): it is judged once at rest, or as soon as the form shows.
        for (const Element *part : {&DocumentInput, &SendButton}) {
            const PageWait drawn = m_driver->waitForElement(queryFor(*part));
            if (drawn.end == PageWait::End::NotThere)
                break;
            if (drawn.end == PageWait::End::Cancelled)
                return uncertain(QString(), false);
            if (!drawn.arrived())
                return uncertain(drawn.message, true);
        }
        if (const QString why = readAnswer(&page, &formAgain); !why.isEmpty())
            return uncertain(why, true);
    }
    if (formAgain && !page.redirected) {
        const QString words = quoted(page.message());
        post(StatusLine::failure(RejectedText));
        if (!words.isEmpty())
            post(StatusLine::failure(QStringLiteral("  ") + words));
        return {FaxResult::Rejected, words.isEmpty() ? RejectedText : QStringLiteral("%1 %2").arg(RejectedText, words)};
    }
    const QString reportByEmail = QStringLiteral("Vous allez recevoir le rapport par e-mail.");
    post(StatusLine::info(QStringLiteral("Fax envoyé.")));
    post(StatusLine::info(reportByEmail));
    return {FaxResult::Sent, reportByEmail};
}
