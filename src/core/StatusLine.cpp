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

StatusLine StatusLine::fromPrefixed(const QString &line)
{
    StatusKind kind = StatusKind::Info;
    if (line.startsWith(QLatin1String("err")))
        kind = StatusKind::Failure;
    else if (line.startsWith(QLatin1String("cmd")))
        kind = StatusKind::Command;
    return {kind, line.mid(3)};
}
