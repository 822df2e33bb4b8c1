#include "cli/PreviewFile.h"

#include "cli/StatusPrinter.h"
#include "document/FaxComposer.h"
#include "fax/FaxSubmission.h"
#include "journal/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

bool copyFile(const QString &from, const QString &to, QString *errorString)
{
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly)) {
        *errorString = source.errorString();
        return false;
    }
    if (!target.open(QIODevice::WriteOnly)) {
        *errorString = target.errorString();
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty() || target.write(block) != block.size()) {
            *errorString = block.isEmpty() ? source.errorString() : target.errorString();
            return false;
        }
    }
    if (!target.commit()) {
        *errorString = target.errorString();
        return false;
    }
    return true;
}

} // namespace

SendEnd writePreview(FaxRequest fax, const ResolvedRecipient &recipient, const QString &journalPath,
                     const QString &outputPath, const StatusPrinter &printer)
{
    fax.recipient = recipient.number;
    fax.recipientTyped = recipient.typed;
    for (QString &document : fax.documents)
        document = QFileInfo(document).absoluteFilePath();
    if (const auto problem = FaxSubmission::documentsRefusal(fax)) {
        printer.printFailure(*problem);
        return SendEnd::before(FaxResult::Refused);
    }
    QString recipientName;
    if (QFileInfo::exists(journalPath)) {
        Journal journal(journalPath);
        if (const auto contact = journal.contactForNumber(fax.recipient))
            recipientName = contact->name;
    }
    QTemporaryDir folder;
    ComposedFax composed;
    QString why;
    if (!folder.isValid()) {
        printer.printFailure(QStringLiteral("Le fax n'a pas pu être préparé : %1").arg(folder.errorString()));
        return SendEnd::before(FaxResult::Failed);
    }
    if (!FaxComposer::compose(FaxSubmission::content(fax, recipientName), folder.path(), &composed, &why)) {
        printer.printFailure(why);
        return SendEnd::before(FaxResult::Refused);
    }
    if (composed.pages < 0) {
        // Only the site lays such a file out: there is nothing to show of it.
        const QFileInfo document(composed.path);
        printer.printFailure(QStringLiteral("%1 (%2) : aperçu impossible : le site convertit ce format")
                                 .arg(document.fileName(), QLocale(QLocale::French).formattedDataSize(document.size())));
        return SendEnd::before(FaxResult::Refused);
    }
    if (!copyFile(composed.path, outputPath, &why)) {
        printer.printFailure(QStringLiteral("Impossible d'écrire l'aperçu %1 : %2")
                                 .arg(QDir::toNativeSeparators(outputPath), why));
        return SendEnd::before(FaxResult::Failed);
    }
    printer.print(StatusLine::info(QStringLiteral("Aperçu écrit dans %1 : %2, rien n'a été envoyé.")
                                       .arg(QDir::toNativeSeparators(outputPath), FaxSubmission::pagesText(composed.pages))));
    return SendEnd{};  // nothing to try, nothing failed: 0
}
