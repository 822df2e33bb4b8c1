#include "fax/SendSession.h"
#include "cli/CommandLine.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"
#include "platform/Privileges.h"

#include <cstring>

int main(int argc, char *argv[])
{
    if (isCommandLineInvocation(argc, argv))
        return runCommandLine(argc, argv);
    // The window takes no option but this one, anywhere among its arguments.
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
    SendSession::prepareApplication(verbose);
    ZiriredApplication app(argc, argv);
    if (const auto refusal = SendSession::startRefusal(runsAsSuperUser())) {
        reportError(*refusal);
        return 1;
    }
    MainWindow window;
    window.show();
    return app.exec();
}
