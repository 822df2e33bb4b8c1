#pragma once
// A value written as a JavaScript literal, for script text we assemble: never a
// page's own text pasted in.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

inline QString jsonLiteral(const QJsonValue &value)
{
    // A one-element array, its brackets taken off: scalars have no document of their own.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
}
