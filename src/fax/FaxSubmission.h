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
    QString document;   // path of the file to send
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

signals:
    // The checks passed; the first status line follows.
    void started();
    void statusPosted(const StatusLine &line);

private:
    void post(const StatusLine &line);

    PageDriver *m_driver;
    bool m_hideSender = true;
    QString m_lastFailure;
};
