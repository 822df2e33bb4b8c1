#include "fax/SendSession.h"

#include "browser/BrowserHost.h"
#include "fax/PageDriver.h"

SendSession::SendSession(QWebEngineView *view, const QString &journalPath, JournalEntry::Origin origin,
                         QObject *parent)
    : QObject(parent),
      m_browser(new BrowserHost(view, this)),
      m_driver(new PageDriver(m_browser, this)),
      m_submission(new FaxSubmission(m_driver, this)),
      m_journal(std::make_unique<Journal>(journalPath))
{
    m_submission->setJournal(m_journal.get(), origin);
}

SendSession::~SendSession()
{
    // The submission and the driver go before the browser they work.
    delete m_submission;
    delete m_driver;
    delete m_browser;
}

void SendSession::prepareApplication(bool verbose)
{
    BrowserHost::prepareApplication(verbose);
}

std::optional<QString> SendSession::startRefusal(bool superUser)
{
    return BrowserHost::startRefusal(superUser);
}
