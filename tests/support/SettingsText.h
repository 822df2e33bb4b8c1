#pragma once
// The settings file the tests give the program: where the site is, how long a page
// may take, and what [Connection] stores (the login, the scrambled password).
#include <QByteArray>
#include <QString>
#include <QStringList>

// The settings file's line of a stored password.
QString storedPassword(const QString &password);

// A settings file for the site; connection holds the lines of [Connection].
QByteArray settingsText(const QString &site, double waitSeconds, const QStringList &connection = {});

// A settings file for the site that stores the login and the password.
QByteArray accountSettingsText(const QString &site, double waitSeconds, const QString &login,
                               const QString &password);

// Writes settingsText() at path; false when the file cannot be written whole.
bool writeSettingsFile(const QString &path, const QString &site, double waitSeconds,
                       const QStringList &connection = {});
