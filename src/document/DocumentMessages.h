#pragma once
// The words of every refusal and failure of the document layer, in one place; each
// names the file by its name alone (the folder is the user's, not the fax's).
#include <QString>

namespace DocumentMessages {

QString nothingToSend();
QString gone(const QString &path);
QString unreadable(const QString &path);
QString empty(const QString &path);
QString damagedPdf(const QString &path);
QString lockedPdf(const QString &path);
QString notAnImage(const QString &path);
QString notText(const QString &path);
QString onlyAlone(const QString &path);
QString tooLarge(const QString &path);
QString notWritten(const QString &path);

} // namespace DocumentMessages
