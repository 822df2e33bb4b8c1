#include "document/FaxComposer.h"

#include "document/CoverPageLayout.h"
#include "document/DocumentMessages.h"
#include "document/ImagePages.h"
#include "document/PdfPages.h"
#include "document/TextPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

// What the cover page and a laid-out text add at most: their embedded font subsets and
// a few kilobytes a page.
constexpr qint64 LaidOutBytes = 64 * 1000;

struct Piece {
    QString path;
    DocumentKind kind = DocumentKind::Other;
    int pages = -1;
    qint64 bytes = 0; // at most what it adds to a composed fax
};

bool alone(const FaxContent &content)
{
    return content.documents.size() == 1 && !content.cover;
}

// The document at path opened as its kind: its pages, or why it cannot go.
std::optional<QString> inspect(const QString &path, bool goesAlone, Piece *piece)
{
    piece->path = path;
    piece->kind = documentKind(path);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return DocumentMessages::gone(path);
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return DocumentMessages::unreadable(path);
    if (info.size() == 0)
        return DocumentMessages::empty(path);
    QString why;
    switch (piece->kind) {
    case DocumentKind::Pdf: {
        PdfPages::Failure failure = PdfPages::Failure::None;
        // Alone it goes as it is whatever qpdf makes of it: no rebuilding a damaged one.
        piece->pages = PdfPages::count(path, &why, &failure, !goesAlone);
        piece->bytes = info.size();
        // A lone document goes as it is, and the site converts what it can: only a PDF
        // nothing can open without its password is refused then.
        if (goesAlone && failure == PdfPages::Failure::Damaged)
            return std::nullopt;
        break;
    }
    case DocumentKind::Image:
        piece->pages = ImagePages::count(path, &why);
        piece->bytes = ImagePages::estimatedBytes(path, piece->pages);
        if (goesAlone && piece->pages < 0)
            return std::nullopt;
        break;
    case DocumentKind::Text:
        piece->pages = TextPages::count(path, &why);
        piece->bytes = LaidOutBytes + info.size();
        if (goesAlone && piece->pages < 0)
            return std::nullopt;
        break;
    case DocumentKind::Other:
        if (!goesAlone)
            return DocumentMessages::onlyAlone(path);
        piece->bytes = info.size();
        return std::nullopt;
    }
    if (piece->pages < 0)
        return why;
    return std::nullopt;
}

// Every document inspected, in order; the first refusal ends it.
std::optional<QString> plan(const FaxContent &content, std::vector<Piece> *pieces)
{
    if (content.documents.isEmpty() && !content.cover)
        return DocumentMessages::nothingToSend();
    const bool goesAlone = alone(content);
    qint64 bytes = content.cover ? LaidOutBytes : 0;
    for (const QString &path : content.documents) {
        Piece piece;
        if (std::optional<QString> why = inspect(path, goesAlone, &piece))
            return why;
        bytes += piece.bytes;
        if (!goesAlone && bytes > FaxComposer::MaxComposedBytes)
            return DocumentMessages::tooLarge(path);
        pieces->push_back(piece);
    }
    return std::nullopt;
}

bool failed(const QString &why, QString *errorString)
{
    if (errorString)
        *errorString = why;
    return false;
}

} // namespace

int FaxComposer::pageCount(const QString &path)
{
    Piece piece;
    if (inspect(path, true, &piece))
        return -1;
    return piece.pages;
}

QString FaxComposer::siteName(const FaxContent &content)
{
    if (content.documents.isEmpty())
        return QStringLiteral("page-de-garde.pdf");
    const QFileInfo first(content.documents.first());
    if (alone(content))
        return first.fileName();
    const QString base = first.completeBaseName();
    return (base.isEmpty() ? QStringLiteral("document") : base) + QStringLiteral(".pdf");
}

std::optional<QString> FaxComposer::refusal(const FaxContent &content)
{
    std::vector<Piece> pieces;
    return plan(content, &pieces);
}

bool FaxComposer::compose(const FaxContent &content, const QString &folder, ComposedFax *fax,
                          QString *errorString)
{
    std::vector<Piece> pieces;
    if (std::optional<QString> why = plan(content, &pieces))
        return failed(*why, errorString);
    if (alone(content)) {
        const Piece &only = pieces.front();
        *fax = ComposedFax{only.path, siteName(content), only.pages, false};
        return true;
    }

    const QString output = QDir(folder).filePath(siteName(content));
    // The laid-out parts in a folder of their own: none can be the output, whatever
    // the first document is called.
    QDir().mkpath(folder);
    QTemporaryDir parts(QDir(folder).filePath(QStringLiteral("parts-XXXXXX")));
    if (!parts.isValid())
        return failed(DocumentMessages::notWritten(output), errorString);

    int pages = 0;
    for (const Piece &piece : pieces)
        pages += piece.pages;
    QStringList sources;
    qint64 bytes = 0;
    QString why;
    if (content.cover) {
        ++pages;
        const QString cover = parts.filePath(QStringLiteral("cover.pdf"));
        if (!CoverPageLayout::write(*content.cover, pages, cover, &why))
            return failed(why, errorString);
        sources.append(cover);
        bytes += QFileInfo(cover).size();
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece &piece = pieces[i];
        QString source = piece.path;
        if (piece.kind != DocumentKind::Pdf) {
            source = parts.filePath(QStringLiteral("%1.pdf").arg(i + 1));
            const bool written = piece.kind == DocumentKind::Image ? ImagePages::write(piece.path, source, &why)
                                                                   : TextPages::write(piece.path, source, &why);
            if (!written)
                return failed(why, errorString);
        }
        bytes += QFileInfo(source).size();
        if (bytes > MaxComposedBytes)
            return failed(DocumentMessages::tooLarge(piece.path), errorString);
        sources.append(source);
    }

    QFile::remove(output); // a composition of an earlier try
    if (!PdfPages::merge(sources, output, &why))
        return failed(why, errorString);
    if (QFileInfo(output).size() > MaxComposedBytes) {
        QFile::remove(output);
        return failed(DocumentMessages::tooLarge(pieces.empty() ? output : pieces.back().path), errorString);
    }
    *fax = ComposedFax{output, siteName(content), pages, true};
    return true;
}
