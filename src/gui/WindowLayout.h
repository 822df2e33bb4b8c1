#pragma once
// A window's size and its table's columns, kept in a section of the settings file of
// its own (never [Connection]) as base64 of Qt's saved states.
#include <QString>

class QHeaderView;
class QWidget;

// Gives the window and the header what the section holds; nothing when it holds
// nothing or what it holds does not restore.
void restoreWindowLayout(QWidget *window, QHeaderView *header, const QString &settingsPath, const QString &section);
// Writes them; false when the file could not be written: never throws, a window
// closes all the same.
bool saveWindowLayout(const QWidget *window, const QHeaderView *header, const QString &settingsPath,
                      const QString &section);
