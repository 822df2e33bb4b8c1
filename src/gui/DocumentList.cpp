#include "gui/DocumentList.h"

namespace {

constexpr QChar Quote = QLatin1Char('"');

} // namespace

QString documentListText(const QStringList &documents)
{
    if (documents.size() == 1)
        return documents.front();
    QStringList quoted;
    for (const QString &document : documents)
        quoted.append(Quote + document + Quote);
    return quoted.join(QLatin1Char(' '));
}

QStringList parseDocumentList(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(Quote)) {
        // One path as typed: its own spaces are the user's (the checks say what is wrong).
        if (text.isEmpty())
            return {};
        return {text};
    }
    QStringList documents;
    qsizetype at = 0;
    while (at < trimmed.size()) {
        if (trimmed.at(at).isSpace()) {
            ++at;
            continue;
        }
        qsizetype end = 0;
        QString path;
        if (trimmed.at(at) == Quote) {
            end = trimmed.indexOf(Quote, at + 1);
            if (end < 0)
                end = trimmed.size();
            path = trimmed.mid(at + 1, end - at - 1);
            at = end + 1;
        } else {
            // A word left unquoted between quoted ones is a document too, not dropped.
            end = at;
            while (end < trimmed.size() && !trimmed.at(end).isSpace() && trimmed.at(end) != Quote)
                ++end;
            path = trimmed.mid(at, end - at);
            at = end;
        }
        if (!path.trimmed().isEmpty())
            documents.append(path);
    }
    return documents;
}

QString documentListToolTip(const QStringList &documents)
{
    return documents.join(QLatin1Char('\n'));
}
