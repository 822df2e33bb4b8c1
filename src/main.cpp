#include "fax/SendSession.h"
#include "cli/CommandLine.h"
#include "cli/StatusPrinter.h"
#include "core/ExitStatusAndFolders.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"
#include "platform/Display.h"
#include "platform/Privileges.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (isCommandLineInvocation(argc, argv))
        return runCommandLine(argc, argv);
    // Without a display Qt would abort, in English, once the application is made.
    if (!hasDisplay()) {
        writeLine(stderr, QStringLiteral("zirired: aucun affichage graphique trouvé (DISPLAY, WAYLAND_DISPLAY) : "
                                         "la fenêtre ne peut pas s'ouvrir"));
        writeLine(stderr, QStringLiteral("Sans fenêtre, envoyez avec « zirired --send » : voir « zirired --help »."));
        return zirired::ExitUsage;
    }
    // The window takes no option but these, anywhere among its arguments.
    bool verbose = false;
    bool history = false;
    bool addressBook = false;
    for (int i = 1; i < argc; ++i) {
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
        history = history || std::strcmp(argv[i], "--history") == 0;
        addressBook = addressBook || std::strcmp(argv[i], "--address-book") == 0;
    }
    SendSession::prepareApplication(verbose);
    ZiriredApplication app(argc, argv);
    if (const auto refusal = SendSession::startRefusal(runsAsSuperUser())) {
        reportError(*refusal);
        return 1;
    }
    MainWindow window;
    app.setMainWindow(&window);
    // From the launcher's actions, the window of the action alone; the main window
    // comes when the history fills it for a new send.
    if (history)
        window.showHistory();
    if (addressBook)
        window.showAddressBook();
    if (!history && !addressBook)
        window.show();
    return app.exec();
}
