/*
 * Writes the fax that would be sent to a file, instead of sending it. writePreview puts the
 * resolved recipient into its own copy of the request and takes the contact's name from the
 * journal if one exists. prepareFaxPreview then composes the fax into a temporary folder, and
 * copyFile copies the composed PDF to the output path. Each failure prints its reason and ends as
 * Failed or Refused, before any send.
 */
#include "cli/PreviewFile.h"

#include "cli/StatusPrinter.h"
#include "fax/FaxPreview.h"
#include "fax/FaxSubmission.h"
#include "journal/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Copies in 1 MiB blocks through QSaveFile, so the target replaces any existing file only on
// commit; a failed copy leaves that file as it was.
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
        // An empty block before atEnd means the read failed; a short write means the target
        // failed.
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
    QString recipientName;
    // Opened only when the file exists, so a preview never creates a journal.
    if (QFileInfo::exists(journalPath)) {
        Journal journal(journalPath);
        if (const auto contact = journal.contactForNumber(fax.recipient))
            recipientName = contact->name;
    }
    // The temporary folder and its contents are removed when folder goes out of scope, which is
    // after the copy.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        printer.printFailure(QStringLiteral("Le fax n'a pas pu être préparé : %1").arg(folder.errorString()));
        return SendEnd::before(FaxResult::Failed);
    }
    FaxPreview preview;
    QString why;
    if (!prepareFaxPreview(fax, recipientName, folder.path(), &preview, &why)) {
        printer.printFailure(why);
        // A request that cannot be composed is Refused; problems with the folder or the copy end
        // as Failed instead.
        return SendEnd::before(FaxResult::Refused);
    }
    // With no PDF to copy, the message gives the document's name, its size and the preview's
    // notice.
    if (preview.pdfPath.isEmpty()) {
        // Nothing of it can be shown: said as the window says it.
        const QFileInfo document(preview.document);
        printer.printFailure(QStringLiteral("%1 (%2) : %3")
                                 .arg(document.fileName(),
                                      QLocale(QLocale::French).formattedDataSize(document.size()), preview.notice()));
        return SendEnd::before(FaxResult::Refused);
    }
    if (!copyFile(preview.pdfPath, outputPath, &why)) {
        printer.printFailure(QStringLiteral("Impossible d'écrire l'aperçu %1 : %2")
                                 .arg(QDir::toNativeSeparators(outputPath), why));
        return SendEnd::before(FaxResult::Failed);
    }
    printer.print(StatusLine::info(QStringLiteral("Aperçu écrit dans %1 : %2, rien n'a été envoyé.")
                                       .arg(QDir::toNativeSeparators(outputPath), FaxSubmission::pagesText(preview.pages))));
    return SendEnd{};  // nothing to try, nothing failed: 0
}
