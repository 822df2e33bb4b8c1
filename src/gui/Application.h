#pragma once
// Exceptions cannot cross Qt's event loop: every handler runs through guarded(),
// and the application object catches whatever else reaches an event dispatch.
// Both end in the default report of a failure: an error box with the message.
#include "core/Error.h"

#include <QApplication>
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

class ZiriredApplication : public QApplication {
public:
    ZiriredApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
