/*
 * A command-line invocation runs without the window; otherwise the main window is shown until the
 * event loop ends.
 */
#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/UnitMain.h"

int main(int argc, char *argv[])
{
    if (IsCommandLineInvocation(argc, argv))
        return RunCommandLine(argc, argv);
    ZiriredApplication::Prepare();
    ZiriredApplication app(argc, argv);
    TFormMain FormMain;
    FormMain.show();
    return app.exec();
}
