#pragma once
// What the listings of the journal and of the address book share: columns aligned
// for people, JSON objects with their keys in a fixed order for scripts.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <utility>

// Each row as one line, its cells padded to the widest of their column (right
// aligned where alignRight says), two spaces apart, no blank at the end. Widths in
// characters, not bytes: "é" and "—" take one column each.
QStringList alignedColumns(const QList<QStringList> &rows, const QList<bool> &alignRight);

// A compact JSON object of these members, in this order.
QByteArray jsonObjectText(const QList<std::pair<const char *, QJsonValue>> &members);
