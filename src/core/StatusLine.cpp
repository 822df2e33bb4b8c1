/*
 * Writes the kind as a three-letter prefix before the text; Info, and any value the switch does
 * not list, gets "inf".
 */
#include "core/StatusLine.h"

QString StatusLine::prefixed() const
{
    switch (kind) {
    case StatusKind::Command:
        return QStringLiteral("cmd") + text;
    case StatusKind::Failure:
        return QStringLiteral("err") + text;
    case StatusKind::Info:
        break;
    }
    return QStringLiteral("inf") + text;
}
