#pragma once
// An SQLite file as another program sees it, for the journal's tests.
#include <QString>
#include <QStringList>

// Runs statements on the file through a connection of its own; the rows of the last
// one, each a line of its values as text joined by '|', NULL as "NULL". The calling
// test fails when a statement does.
QStringList sqlOn(const QString &path, const QStringList &statements);
