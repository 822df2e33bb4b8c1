#pragma once
// Everything one send needs, put together the same way for the window and the
// command line: the hidden browser and its view, the page driver, the submission
// and the journal it records into. Neither caller knows the browser: the window
// places the view as a plain widget, the command line keeps it off screen.
#include "fax/FaxSubmission.h"
#include "journal/Journal.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class BrowserHost;
class PageDriver;
class QWebEngineView;
class QColor;
class QWidget;

class SendSession : public QObject {
    Q_OBJECT
public:
    enum class Presentation {
        InWindow,   // a child of the window given, where the window places it
        OffScreen,  // a window of its own, shown yet never on screen; its page opens no dialog
    };

    // The view is made here and deleted with the session, before the page it shows.
    SendSession(Presentation presentation, QWidget *window, const QString &journalPath,
                JournalEntry::Origin origin, QObject *parent = nullptr);
    ~SendSession() override;

    FaxSubmission *submission() const { return m_submission; }
    PageDriver *pageDriver() const { return m_driver; }
    BrowserHost *browser() const { return m_browser; }
    Journal *journal() const { return m_journal.get(); }
    // The browser's view, as a widget: 41 x 41 until its owner sizes it.
    QWidget *view() const;

    // Shows the view; off screen, the engine then gives the page the keyboard focus
    // that the file chooser needs.
    void showView();
    // The colour of the page before the site paints it.
    void setPageBackground(const QColor &color);

    // What the engine needs before the application object exists, and why it would
    // not start (see BrowserHost).
    static void prepareApplication(bool verbose = false);
    static std::optional<QString> startRefusal(bool superUser);

private:
    QPointer<QWebEngineView> m_view;  // a child of the window, which may go first
    BrowserHost *m_browser;
    PageDriver *m_driver;
    FaxSubmission *m_submission;
    std::unique_ptr<Journal> m_journal;
};
