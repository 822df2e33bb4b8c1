/*
 * Builds the text of the program's settings file: a [Site] section with the address and the page
 * wait, and an optional [Connection] section of given lines. accountSettingsText() fills that
 * section with the login and the password, which is scrambled through scramblePassword() and
 * quoted. writeSettingsFile() puts the text on disk.
 */
#include "SettingsText.h"

#include "core/Settings.h"

#include <QFile>

QString storedPassword(const QString &password)
{
    return QStringLiteral("Password=\"%1\"").arg(scramblePassword(password));
}

QByteArray settingsText(const QString &site, double waitSeconds, const QStringList &connection)
{
    QString text = QStringLiteral("[Site]\nAddress=%1\nWaitSeconds=%2\n").arg(site).arg(waitSeconds);
    // An empty connection list leaves out the [Connection] header altogether.
    if (!connection.isEmpty())
        text += QStringLiteral("[Connection]\n") + connection.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text.toUtf8();
}

QByteArray accountSettingsText(const QString &site, double waitSeconds, const QString &login,
                               const QString &password)
{
    return settingsText(site, waitSeconds, {QStringLiteral("Login=") + login, storedPassword(password)});
}

bool writeSettingsFile(const QString &path, const QString &site, double waitSeconds, const QStringList &connection)
{
    const QByteArray text = settingsText(site, waitSeconds, connection);
    QFile file(path);
    // Its owner's only, as the program makes it: the window says when it has to narrow a file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}
