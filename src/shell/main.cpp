#include "shell/Application.h"
#include "shell/UnitMain.h"

int main(int argc, char *argv[])
{
    ZiriredApplication app(argc, argv);
    TFormMain FormMain;
    FormMain.show();
    return app.exec();
}
