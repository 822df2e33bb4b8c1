#pragma once
// What goes to the site for one fax: the lone document as it is, or the documents and
// a cover page composed into one PDF. Failures come back as values, in French, and
// name the file they are about.
#include "document/DocumentKind.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// The cover page's words; laid out on a page of its own, in front of the documents.
struct CoverPage {
    QString senderName;
    QString senderNumber;     // empty when the caller's number is hidden
    QString recipientName;    // empty when the address book does not know the number
    QString recipientNumber;
    QString subject;
    QString message;          // several lines
    QDate date;
};

// The documents of one fax, in order (absolute paths), and its cover page if any.
struct FaxContent {
    QStringList documents;
    std::optional<CoverPage> cover;
};

// What the site receives.
struct ComposedFax {
    QString path;             // the lone document itself, or the composed PDF
    QString siteName;         // the name the site gets: lettre.txt + annexe.jpg give lettre.pdf
    int pages = -1;           // -1: unknown (a format only the site converts, sent alone)
    bool composed = false;    // false: the lone document goes byte for byte as it is
};

class FaxComposer {
public:
    // The largest composed fax, 20 Mo (10^6 bytes): what a web form for fax or mail
    // usually takes as one attachment, and some ten minutes of upload at the 32 KiB/s
    // a send's wait allows for a slow line (fax/FaxSubmission). A fax page is a few
    // tens of kilobytes; a page of photo fitted at 200 dpi about 0.2 to 1 Mo, so it is
    // some twenty photos, more than a fax line carries in reasonable time. A lone
    // document goes as it is, and the site alone judges its size.
    static constexpr qint64 MaxComposedBytes = 20 * 1000 * 1000;

    // The pages of one document as it would be laid out (PDF: its pages; an image: 1,
    // a TIFF its frames; a text: the pages it is set on); -1 for a format only the site
    // converts, or a document that cannot be read as its kind.
    static int pageCount(const QString &path);
    // The name the site gets: a lone document's own when it goes as it is, else the
    // first document's with .pdf (« page-de-garde.pdf » for a cover page alone).
    static QString siteName(const FaxContent &content);

    // The first document that cannot go, in words naming it; nothing when all can.
    // Opens each document as its kind (damaged, password-locked, not the image it
    // claims, empty, gone, a format that can only go alone mixed with others, a
    // composition past the site's size).
    static std::optional<QString> refusal(const FaxContent &content);
    // Composes into folder (the caller's private temporary folder, which it removes)
    // when there is more than one document or a cover page; otherwise fax->path is the
    // document itself. False, with errorString naming the file, on failure.
    static bool compose(const FaxContent &content, const QString &folder, ComposedFax *fax,
                        QString *errorString);
};
