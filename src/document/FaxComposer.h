#pragma once
// What goes to the site for one fax: the lone document as it is, or the documents and
// a cover page composed into one PDF. Failures come back as values, in French, and
// name the file they are about.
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
    QString siteName;         // the name the site gets: lettre.odt + annexe.jpg give lettre.pdf
    int pages = -1;           // -1: unknown (a format only the site converts, sent alone)
    bool composed = false;    // false: the lone document goes byte for byte as it is
};

class FaxComposer {
public:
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
