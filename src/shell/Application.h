#pragma once
// Exceptions cannot cross Qt's event loop: every handler runs through Guarded(),
// and the application object catches whatever else reaches an event dispatch.
// Both end in the default report: an information box with the message.
#include <QApplication>
#include <exception>

#include "platform/Error.h"

void DefaultReport(const QString &message);

template <typename Handler>
void Guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const Error &error) {
        DefaultReport(error.message());
    } catch (const std::exception &error) {
        DefaultReport(QString::fromLocal8Bit(error.what()));
    }
}

class ZiriredApplication : public QApplication {
public:
    // Sets what must be set before the application object exists.
    static void Prepare();

    ZiriredApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
