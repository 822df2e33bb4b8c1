#include "gui/Application.h"

#include "gui/FailureBox.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void reportError(const QString &message)
{
    FailureBox::show(QApplication::activeWindow(), message);
}

void installQtTranslations(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(translator);
    else
        delete translator;  // Qt's English texts, then: not worth stopping for
}

ZiriredApplication::ZiriredApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Zirired"));
    setApplicationVersion(QStringLiteral(ZIRIRED_VERSION));
    // A Wayland desktop ties the windows to the launcher by this name.
    setDesktopFileName(QStringLiteral("org.zirired.Zirired"));
    // Every window's, message boxes included, even one shown before the main window.
    Q_INIT_RESOURCE(icons);
    setWindowIcon(QIcon(QStringLiteral(":/icons/zirired.svg")));
    installQtTranslations(*this);
}

bool ZiriredApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
