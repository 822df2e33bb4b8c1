#include "platform/SendTo.h"

#include <QFileInfo>

void installSendToEntry(const QString &name, const QString &programPath)
{
    const QString folder = sendToFolder();
    if (folder.isEmpty())
        return;
    writeSendToEntry(folder, name, programPath, QFileInfo(programPath).absolutePath());
}
