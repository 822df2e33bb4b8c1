#pragma once
// Everything one send needs, put together the same way for the window and the
// command line: the hidden browser on the view it is given, the page driver, the
// submission and the journal it records into. Neither caller knows the browser.
#include "fax/FaxSubmission.h"
#include "journal/Journal.h"

#include <QObject>
#include <memory>
#include <optional>

class BrowserHost;
class PageDriver;
class QWebEngineView;

class SendSession : public QObject {
    Q_OBJECT
public:
    // The view stays its owner's, who deletes it before this session.
    SendSession(QWebEngineView *view, const QString &journalPath, JournalEntry::Origin origin,
                QObject *parent = nullptr);
    ~SendSession() override;

    FaxSubmission *submission() const { return m_submission; }
    PageDriver *pageDriver() const { return m_driver; }
    BrowserHost *browser() const { return m_browser; }
    Journal *journal() const { return m_journal.get(); }

    // What the engine needs before the application object exists, and why it would
    // not start (see BrowserHost).
    static void prepareApplication(bool verbose = false);
    static std::optional<QString> startRefusal(bool superUser);

private:
    BrowserHost *m_browser;
    PageDriver *m_driver;
    FaxSubmission *m_submission;
    std::unique_ptr<Journal> m_journal;
};
