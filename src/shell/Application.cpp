#include "shell/Application.h"

#include "shell/InfoBox.h"

#include <QLoggingCategory>

void DefaultReport(const QString &message)
{
    InfoBox::Show(QApplication::activeWindow(), message);
}

void ZiriredApplication::Prepare()
{
    // The engine shares its OpenGL context with the widgets; without this it warns at start-up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's start-up report is for its own developers.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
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
