#include "fax/SendSession.h"

#include "browser/BrowserHost.h"
#include "fax/PageDriver.h"

namespace {

QWebEngineView *makeView(SendSession::Presentation presentation, QWidget *window)
{
    if (presentation == SendSession::Presentation::OffScreen)
        return BrowserHost::createView(nullptr, BrowserHost::ViewKind::OffScreen);
    return BrowserHost::createView(window, BrowserHost::ViewKind::Child);
}

} // namespace

SendSession::SendSession(Presentation presentation, QWidget *window, const QString &journalPath,
                         JournalEntry::Origin origin, QObject *parent)
    : QObject(parent),
      m_view(makeView(presentation, window)),
      m_browser(new BrowserHost(m_view, this)),
      m_driver(new PageDriver(m_browser, this)),
      m_submission(new FaxSubmission(m_driver, this)),
      m_journal(std::make_unique<Journal>(journalPath))
{
    // Nobody could answer a dialog of a page kept off screen.
    m_browser->page()->setInteractive(presentation == Presentation::InWindow);
    m_submission->setJournal(m_journal.get(), origin);
}

SendSession::~SendSession()
{
    // The view goes before the page and profile it shows; the submission and the
    // driver before the browser they work.
    delete m_view;
    delete m_submission;
    delete m_driver;
    delete m_browser;
}

QWidget *SendSession::view() const
{
    return m_view;
}

void SendSession::showView()
{
    m_view->show();
}

void SendSession::setPageBackground(const QColor &color)
{
    m_browser->page()->setBackgroundColor(color);
}

void SendSession::prepareApplication(bool verbose)
{
    BrowserHost::prepareApplication(verbose);
}

std::optional<QString> SendSession::startRefusal(bool superUser)
{
    return BrowserHost::startRefusal(superUser);
}
