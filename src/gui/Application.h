#pragma once
// Exceptions cannot cross Qt's event loop: every handler runs through guarded(),
// and the application object catches whatever else reaches an event dispatch.
// Both end in the default report of a failure: an error box with the message.
#include "core/Error.h"

#include <QApplication>
#include <QPointer>
#include <exception>

void reportError(const QString &message);

template <typename Handler>
void guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const Error &error) {
        reportError(error.message());
    } catch (const std::exception &error) {
        reportError(QString::fromLocal8Bit(error.what()));
    }
}

// Qt's own dialogs and buttons speak French, as the rest of the program does.
void installQtTranslations(QCoreApplication &application);

// The program ends when its main window closes, the windows it opened with it, and
// otherwise when its last window closes. Qt's own rule counts only windows of no
// parent: the history and the address book, the main window's, opened alone by the
// launcher while it stays hidden, would close on a process left with no window.
class ZiriredApplication : public QApplication {
public:
    ZiriredApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    void setMainWindow(QWidget *window);

private:
    void endUnlessAWindowIsOpen();
    void queueEnd();

    QPointer<QWidget> m_mainWindow;
    bool m_endQueued = false;
};
