#include "document/PdfPages.h"

#include "document/DocumentMessages.h"

#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <vector>

namespace PdfPages {

namespace {

// Opens path with the empty user password, as a PDF reader does: a file locked by an
// owner password only opens, one that needs a password to be read does not. qpdf
// repairs what it can (a broken cross-reference table) without a word to stderr.
std::unique_ptr<QPDF> open(const QString &path, QString *errorString, Failure *failure, bool recover = true)
{
    *failure = Failure::Damaged;
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(recover);
    try {
        pdf->processFile(QFile::encodeName(path).constData());
        return pdf;
    } catch (const QPDFExc &e) {
        if (e.getErrorCode() == qpdf_e_password)
            *failure = Failure::Locked;
        *errorString = e.getErrorCode() == qpdf_e_password ? DocumentMessages::lockedPdf(path)
                                                            : DocumentMessages::damagedPdf(path);
    } catch (const std::exception &) {
        *errorString = DocumentMessages::damagedPdf(path);
    }
    return nullptr;
}

} // namespace

int count(const QString &path, QString *errorString, Failure *failure, bool recover)
{
    Failure ignored = Failure::None;
    if (!failure)
        failure = &ignored;
    const std::unique_ptr<QPDF> pdf = open(path, errorString, failure, recover);
    if (!pdf)
        return -1;
    try {
        const int pages = int(QPDFPageDocumentHelper(*pdf).getAllPages().size());
        if (pages > 0) {
            *failure = Failure::None;
            return pages;
        }
    } catch (const std::exception &) {
    }
    *failure = Failure::Damaged;
    *errorString = DocumentMessages::damagedPdf(path);
    return -1;
}

bool merge(const QStringList &parts, const QString &output, QString *errorString)
{
    // The sources stay open until the output is written: qpdf copies their objects then.
    std::vector<std::unique_ptr<QPDF>> sources;
    QPDF merged;
    merged.setSuppressWarnings(true);
    merged.emptyPDF(); // a document of its own: nothing of a source's encryption comes along
    QPDFPageDocumentHelper pages(merged);
    for (const QString &part : parts) {
        Failure failure = Failure::None;
        sources.push_back(open(part, errorString, &failure));
        if (!sources.back())
            return false;
        try {
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*sources.back()).getAllPages())
                pages.addPage(page, false);
        } catch (const std::exception &) {
            *errorString = DocumentMessages::damagedPdf(part);
            return false;
        }
    }
    try {
        // QPDFWriter keeps the name it is given, not a copy: the bytes must outlive it.
        const QByteArray outputName = QFile::encodeName(output);
        QPDFWriter writer(merged, outputName.constData());
        writer.write();
    } catch (const std::exception &) {
        // A source whose objects are damaged where qpdf only reads them now fails here
        // as well as a folder that cannot be written: say which.
        QFile::remove(output);
        for (const QString &part : parts) {
            QString why;
            if (count(part, &why) < 0) {
                *errorString = why;
                return false;
            }
        }
        *errorString = DocumentMessages::notWritten(output);
        return false;
    }
    return true;
}

} // namespace PdfPages
