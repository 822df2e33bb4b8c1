#pragma once
// The whole sending of one fax through the subscriber site: the field checks, then
// login, telephone section, fax form, recipient and options, document, submission.
// The window and the command line both run it; it posts status lines as it goes and
// returns what became of the fax.
#include "core/StatusLine.h"
#include "document/FaxComposer.h"
#include "fax/FaxRequest.h"
#include "fax/RunRecord.h"

#include <QObject>
#include <QString>
#include <optional>

class PageDriver;
struct PageCall;
struct PageText;
struct PageWait;
namespace NuboSite {
struct Element;
}

class FaxSubmission : public QObject {
    Q_OBJECT
public:
    explicit FaxSubmission(PageDriver *driver, QObject *parent = nullptr);

    // Why the request cannot be sent, in French, or nothing when it can.
    static std::optional<QString> refusal(const FaxRequest &request);
    // The documents' part of it: what a preview checks.
    static std::optional<QString> documentsRefusal(const FaxRequest &request);
    // Of that, what needs no document opened (their paths, a lone one's existence and
    // size): FaxComposer::compose opens them and refuses them in the same words.
    static std::optional<QString> pathsRefusal(const FaxRequest &request);
    // What the request puts into the fax, its cover page naming the recipient so.
    static FaxContent content(const FaxRequest &request, const QString &recipientName = QString());
    // « 1 page », « 4 pages ».
    static QString pagesText(int pages);

    // The size of what the run under way sends (the lone document, or the documents
    // composed into one), or -1 outside a run.
    qint64 uploadSize() const;

    // What a run stopped before its document went comes to; also a send stopped before
    // its first run.
    static FaxOutcome interruptedOutcome();

    // Runs the whole procedure and returns what became of the fax when it has ended;
    // never throws. Every outcome but a sent fax and a refused request ends with a
    // failure line (followed only by the journal's word when it could not be
    // written). Each run is recorded in the journal, when one is set.
    FaxOutcome run(const FaxRequest &request);

    // Where runs are recorded, and as coming from where; nullptr records nothing.
    void setJournal(Journal *journal, JournalEntry::Origin origin) { m_record.setJournal(journal, origin); }

    // The time the last run spent on its journal, and the part of it the send waited for.
    qint64 journalMicroseconds() const { return m_record.microseconds(); }
    qint64 journalWaitedMicroseconds() const { return m_record.waitedMicroseconds(); }

    // Ends the run under way, and every later one, as interrupted: its wait ends at
    // once and nothing more reaches the site.
    void interrupt();
    // Ends the run under way as interrupt() does, but that run only: the next one goes
    // as usual (the window's « Annuler l'envoi »). Nothing outside a run.
    void stopRun();

    // The hide-sender choice is read when the form is filled in: a change made
    // meanwhile counts.
    void setHideSender(bool hide);

    // The slowest upload, in bytes a second, that the wait for the site's answer allows
    // for: that wait lasts the wait limit plus the document's size at this rate. By
    // default 32 KiB/s, a poor ADSL line's upstream (docs/architecture.md).
    static constexpr qint64 DefaultSlowUploadRate = 32 * 1024;
    void setSlowUploadRate(qint64 bytesPerSecond);

signals:
    // The checks passed; the first status line follows.
    void started();
    void statusPosted(const StatusLine &line);
    // The form's submission left for the site (BrowserHost::submissionLeft): from now
    // on the fax may reach it, and a stop is uncertain.
    void submissionLeft();

private:
    // The fields left empty.
    static std::optional<QString> fieldsRefusal(const FaxRequest &request);
    FaxOutcome runProcedure(const FaxRequest &request);
    // The outcome of a run that ends at the connection, or nothing once connected,
    // with the wait for the console's link to the telephone section.
    std::optional<FaxOutcome> logIn(const FaxRequest &request, PageWait *telephoneLink);
    // The outcome of a stage whose element did not come.
    FaxOutcome stageEnded(const NuboSite::Element &element, const PageWait &wait);
    // The element's position in the page as it is now, or why the page did not say.
    PageCall findOnPage(const NuboSite::Element &element);
    // What the answer page says and whether it is the fax form again; why not, when
    // the page did not answer.
    QString readAnswer(PageText *page, bool *formAgain);
    FaxOutcome submitForm(const FaxRequest &request, int sendButton);
    // The outcome of a run that ended on a failure line, posting it.
    FaxOutcome fail(FaxResult result, const QString &message, bool unexpectedFault);
    // The outcome of a run stopped before its document went.
    FaxOutcome interrupted();
    // A site's words, quoted in a status line: never the password.
    QString quoted(const QString &siteWords) const;
    // Posts the journal's trouble, if any.
    void reportJournal();
    void post(const StatusLine &line);

    PageDriver *m_driver;
    RunRecord m_record;
    ComposedFax m_fax;  // of the run under way
    bool m_hideSender = true;
    qint64 m_slowUploadRate = DefaultSlowUploadRate;
    QString m_password;  // of the run under way, kept out of the site's quoted words
    bool m_submitting = false;  // a page's own POST before our click is no submission of ours
    bool m_running = false;
    bool m_runStopped = false;  // by stopRun() alone: the driver goes on after the run
};
