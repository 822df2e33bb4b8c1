#include "fax/FaxPreview.h"

#include "document/DocumentKind.h"
#include "document/FaxComposer.h"
#include "document/ImagePages.h"
#include "document/TextPages.h"
#include "fax/FaxSubmission.h"

#include <QDir>
#include <QFileInfo>

QString FaxPreview::notice() const
{
    // A lone PDF, image or text that does not open here goes as it is too: the site
    // makes of it what it can.
    return documentKind(document) == DocumentKind::Other
        ? QStringLiteral("aperçu impossible : le site convertit ce format")
        : QStringLiteral("aperçu impossible : le document ne s'ouvre pas ici, il part tel quel");
}

bool prepareFaxPreview(FaxRequest request, const QString &recipientName, const QString &folder,
                       FaxPreview *preview, QString *errorString)
{
    *preview = {};
    for (QString &document : request.documents) {
        if (!document.isEmpty())
            document = QFileInfo(document).absoluteFilePath();
    }
    // The documents are opened once, by the composition.
    if (const std::optional<QString> why = FaxSubmission::pathsRefusal(request)) {
        *errorString = *why;
        return false;
    }
    ComposedFax composed;
    if (!FaxComposer::compose(FaxSubmission::content(request, recipientName), folder, &composed, errorString))
        return false;
    preview->pages = composed.pages;
    if (composed.pages < 0) {
        preview->document = composed.path;
        return true;
    }
    preview->pdfPath = composed.path;
    // A lone image or text goes as it is; shown laid out as a composed fax lays it.
    if (!composed.composed && documentKind(composed.path) != DocumentKind::Pdf) {
        preview->pdfPath = QDir(folder).filePath(QStringLiteral("apercu.pdf"));
        const bool laidOut = documentKind(composed.path) == DocumentKind::Image
            ? ImagePages::write(composed.path, preview->pdfPath, errorString)
            : TextPages::write(composed.path, preview->pdfPath, errorString);
        if (!laidOut)
            return false;
    }
    return true;
}
