/*
 * Puts the program's entry in the send-to folder, started from the program's own folder; an
 * undeterminable folder counts as success.
 */
#include "platform/SendTo.h"

#include <QFileInfo>

bool installSendToEntry(const QString &name, const QString &programPath, QString *errorString)
{
    const QString folder = sendToFolder();
    if (folder.isEmpty())
        return true;
    return writeSendToEntry(folder, name, programPath, QFileInfo(programPath).absolutePath(),
                            errorString);
}
