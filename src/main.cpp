#include "browser/BrowserHost.h"
#include "cli/CommandLine.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"

int main(int argc, char *argv[])
{
    if (isCommandLineInvocation(argc, argv))
        return runCommandLine(argc, argv);
    BrowserHost::prepareApplication();
    ZiriredApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
