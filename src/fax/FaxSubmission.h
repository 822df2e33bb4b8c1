#pragma once
// The whole sending of one fax through the subscriber site: the field checks, then
// login, telephone section, fax form, recipient and options, document, submission.
// The window and the command line both run it; it posts status lines as it goes and
// returns what became of the fax.
#include "core/Settings.h"
#include "core/StatusLine.h"

#include <QObject>
#include <QString>
#include <optional>

class PageDriver;

struct FaxRequest {
    QString login;
    QString password;
    QString recipient;  // as typed: normalised by the submission
    bool hideSender = true;
    QString document;   // path of the file to send; a relative one starts from the current folder
    SiteSettings site;
};

struct FaxOutcome {
    enum class Result {
        Sent,
        QuotaReached,
        Refused,  // a field check failed before anything was sent: message says which
        Failed,   // the run ended with a failure line: message is its text
    };
    Result result = Result::Failed;
    QString message;
};

class FaxSubmission : public QObject {
    Q_OBJECT
public:
    explicit FaxSubmission(PageDriver *driver, QObject *parent = nullptr);

    // Why the request cannot be sent, in French, or nothing when it can.
    static std::optional<QString> refusal(const FaxRequest &request);

    // Runs the whole procedure and returns when it has ended. Errors the procedure
    // does not expect (an element of an unexpected kind, say) are thrown as Error.
    FaxOutcome run(const FaxRequest &request);

    // The hide-sender choice is read when the form is filled in: a change made
    // meanwhile counts.
    void setHideSender(bool hide);

    // The slowest upload, in bytes a second, that the wait for the site's answer to
    // the form allows for: that wait lasts the wait limit plus the document's size
    // at this rate. By default 32 KiB/s, about 260 kbit/s: what an ADSL line at the
    // low end of its upstream (a long line synchronised near 300 kbit/s) carries once
    // ATM, PPP and TCP have taken their share. Faster lines get the document up well
    // within the wait; the wait limit on top is the margin for the site's own answer,
    // as for every other page.
    static constexpr qint64 DefaultSlowUploadRate = 32 * 1024;
    void setSlowUploadRate(qint64 bytesPerSecond);

signals:
    // The checks passed; the first status line follows.
    void started();
    void statusPosted(const StatusLine &line);

private:
    void post(const StatusLine &line);

    PageDriver *m_driver;
    bool m_hideSender = true;
    qint64 m_slowUploadRate = DefaultSlowUploadRate;
    QString m_lastFailure;
};
