#include "gui/BoxText.h"

#include <QList>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>

namespace {

constexpr QChar NoBreakSpace(0x00A0);
constexpr QChar WordJoiner(0x2060);

} // namespace

QString boxText(const QString &message)
{
    QString text = message;
    text.replace(QStringLiteral("« "), QStringLiteral("«") + NoBreakSpace);
    text.replace(QStringLiteral(" »"), NoBreakSpace + QStringLiteral("»"));

    // An address as the program shows one: a scheme, then anything up to a blank,
    // a parenthesis or a guillemet.
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s()«»]+"));
    QList<qsizetype> joins;
    for (auto matches = address.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        // The opportunities of the text as a whole, as the box's layout finds them.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        breaks.setPosition(match.capturedStart());
        for (qsizetype at = breaks.toNextBoundary(); at != -1 && at < match.capturedEnd();
             at = breaks.toNextBoundary())
            joins.append(at);
    }
    std::sort(joins.begin(), joins.end(), std::greater<>());
    for (const qsizetype at : std::as_const(joins))
        text.insert(at, WordJoiner);
    return text;
}
