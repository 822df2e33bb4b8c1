#include "document/FaxComposer.h"

#include <QFileInfo>

// A first cut: the lone document goes as it is; composition comes next.
std::optional<QString> FaxComposer::refusal(const FaxContent &content)
{
    if (content.documents.size() > 1 || content.cover)
        return QStringLiteral("Plusieurs documents ou une page de garde : pas encore possible");
    return std::nullopt;
}

bool FaxComposer::compose(const FaxContent &content, const QString &, ComposedFax *fax, QString *errorString)
{
    if (const auto problem = refusal(content)) {
        *errorString = *problem;
        return false;
    }
    fax->path = content.documents.value(0);
    fax->siteName = QFileInfo(fax->path).fileName();
    fax->composed = false;
    return true;
}
