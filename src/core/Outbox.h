#pragma once
// Documents printed to the Zirired queue without a fax number wait in the user's
// outbox until the window sends them.
#include <QString>
#include <QStringList>

// outbox in the user's data folder (AppLocalDataLocation, by default
// ~/.local/share/Zirired/outbox), where the print queue puts them.
QString outboxFolderLocation();

// The waiting documents, the oldest first. Only plain files of the user's own are
// taken: never a link, a folder or another user's file.
QStringList waitingDocuments(const QString &outboxFolder);
