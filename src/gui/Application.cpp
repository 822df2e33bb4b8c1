#include "gui/Application.h"

#include "gui/InformationBox.h"

void reportError(const QString &message)
{
    InformationBox::show(QApplication::activeWindow(), message);
}

ZiriredApplication::ZiriredApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zirired"));
    setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
}

bool ZiriredApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
