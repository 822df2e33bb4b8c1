#include "shell/Application.h"

#include "shell/InfoBox.h"

void DefaultReport(const QString &message)
{
    InfoBox::Show(QApplication::activeWindow(), message);
}

ZiriredApplication::ZiriredApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zirired"));
    setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
}

bool ZiriredApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
