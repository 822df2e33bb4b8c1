/*
 * Builds the French texts for refusals and failures in the document layer. Each one about a file
 * names it through named(), as its bare name in French quotes, never with its folder. tooLarge
 * reads its limit from FaxComposer::MaxComposedBytes, so the figure it shows follows that
 * constant.
 */
#include "document/DocumentMessages.h"

#include "document/FaxComposer.h"

#include <QFileInfo>

namespace DocumentMessages {

namespace {

QString named(const QString &path)
{
    // fileName drops the folder, so "/tmp/lettre.pdf" shows as « lettre.pdf »; a path ending in a
    // slash gives empty quotes.
    return QStringLiteral("« %1 »").arg(QFileInfo(path).fileName());
}

} // namespace

QString nothingToSend()
{
    return QStringLiteral("Aucun document à envoyer.");
}

QString gone(const QString &path)
{
    return QStringLiteral("Le fichier %1 est introuvable.").arg(named(path));
}

QString unreadable(const QString &path)
{
    return QStringLiteral("Le fichier %1 ne peut pas être lu.").arg(named(path));
}

QString empty(const QString &path)
{
    return QStringLiteral("Le fichier %1 est vide.").arg(named(path));
}

QString damagedPdf(const QString &path)
{
    return QStringLiteral("Le fichier %1 n'est pas un PDF lisible : il est peut-être endommagé.")
        .arg(named(path));
}

QString lockedPdf(const QString &path)
{
    return QStringLiteral("Le fichier %1 est protégé par un mot de passe d'ouverture : "
                          "enregistrez-le sans mot de passe.")
        .arg(named(path));
}

QString notAnImage(const QString &path)
{
    return QStringLiteral("Le fichier %1 n'est pas une image lisible.").arg(named(path));
}

QString notText(const QString &path)
{
    return QStringLiteral("Le fichier %1 n'est pas un texte lisible.").arg(named(path));
}

QString onlyAlone(const QString &path)
{
    return QStringLiteral("Le fichier %1 ne peut être envoyé que seul, sans autre document ni "
                          "page de garde : enregistrez-le en PDF pour le joindre.")
        .arg(named(path));
}

QString tooLarge(const QString &path)
{
    // The limit is divided by 10^6 as an integer, so 20 000 000 bytes reads "20 Mo" and any part
    // of a megabyte is dropped.
    return QStringLiteral("Avec le fichier %1, le fax dépasserait %2 Mo, la taille que le site accepte.")
        .arg(named(path))
        .arg(FaxComposer::MaxComposedBytes / 1000000);
}

QString notWritten(const QString &path)
{
    // Every caller shown passes the output path, so this names the PDF being written rather than a
    // source document.
    return QStringLiteral("Le fax composé %1 n'a pas pu être écrit.").arg(named(path));
}

} // namespace DocumentMessages
