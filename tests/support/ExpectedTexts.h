#pragma once
// What the program says, written out once for every test: the status lines as the
// log keeps them (kind prefix first) and the texts of its message boxes. Never taken
// from src/, so that a changed text fails a test.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace Expected {

// Status lines of a send, in order.
inline const QString Connecting = QStringLiteral("cmdConnexion au site Nubo...");
inline const QString Connected = QStringLiteral("infConnecté.");
inline const QString Reaching = QStringLiteral("cmdAccès au service d'envoi de fax...");
inline const QString Sending = QStringLiteral("cmdEnvoi du document...");
inline const QString Sent = QStringLiteral("infFax envoyé.");
inline const QString ReportByEmail = QStringLiteral("infVous allez recevoir le rapport par e-mail.");
inline const QStringList SuccessTail{Sent, ReportByEmail};
inline const QStringList SuccessLines{Connecting, Connected, Reaching, Sending, Sent, ReportByEmail};

// Failures.
inline const QString LoginFailed = QStringLiteral("errL'erreur suivante s'est produite lors de la connexion :");
inline const QString SendFailed = QStringLiteral("errErreur lors de l'envoi du fax...");
inline const QString Quota = QStringLiteral("errLa limite maximale d'envoi de fax a été atteinte");
// %1 the element's index, %2 the path.
inline const QString FileNotFound = QStringLiteral("errWBSetFileField(%1, \"%2\") : File not found");
// The text of a wait the site ended on another page that says why: %1 what the page
// says, %2 its title, %3 its address without the query.
inline const QString SiteSays = QStringLiteral("Le site indique : « %1 » (page « %2 », %3)");
// The title and the words of the simulated site's refusal of a wrong password.
inline const QString RefusalTitle = QStringLiteral("Connexion - Nubo");
inline const QString RefusalWords = QStringLiteral("Identifiant ou mot de passe incorrect");

// What a connection failure says first, what happened and what to do, before its detail.
inline const QString SiteUnreachable =
    QStringLiteral("Le site Nubo ne répond pas : vérifiez votre connexion à Internet, puis réessayez.");
inline const QString CertificateRefused = QStringLiteral(
    "La connexion au site Nubo n'est pas sûre : vérifiez que la date et l'heure de l'ordinateur sont justes, "
    "puis réessayez.");
inline const QString SiteError = QStringLiteral("Le site Nubo a renvoyé une erreur : réessayez plus tard.");
// The advice, then the detail: one text.
inline QString advised(const QString &advice, const QString &detail)
{
    return advice + QLatin1Char(' ') + detail;
}
// The same as a regular expression's part, the detail a pattern already.
inline QString advisedPattern(const QString &advice, const QString &detailPattern)
{
    return QRegularExpression::escape(advice + QLatin1Char(' ')) + detailPattern;
}

// The window's line for a document on its way, once the form has been gone a second:
// its size and the time since it left, replaced in place.
inline const QRegularExpression UploadLine(
    QStringLiteral("^cmdEnvoi du document \\((\\d+(?:,\\d)?) (ko|Mo)\\)… (?:(\\d+) min )?(\\d+) s$"));
// The lines without the upload's line, where a slow answer puts it: once, right after
// the line that the document is being sent. Anywhere else it stays, for the caller's
// comparison to fail.
inline QStringList withoutUploadLine(QStringList lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (UploadLine.match(lines.at(i)).hasMatch()
            && lines.at(i - 1) == Sending) {
            lines.removeAt(i);
            break;
        }
    }
    return lines;
}

// The end of a run whose document went up without an answer from the site.
inline const QString Uncertain = QStringLiteral(
    "errLe document est parti, mais le site n'a pas répondu : le fax a peut-être été envoyé. "
    "Vérifiez-le sur le site avant de le renvoyer.");
// The site's refusal of a fax, then its words (two spaces first).
inline const QString Rejected = QStringLiteral("errLe site a refusé le fax :");
inline const QString Interrupted = QStringLiteral("errEnvoi interrompu.");

// The send button, and what it is during a run.
inline const QString SendAction = QStringLiteral("Envoyer le fax");
inline const QString CancelAction = QStringLiteral("Annuler l'envoi");
// The question asked of a user who quits during a send: its title, its text, what
// quitting does before and after the form left, its buttons.
inline const QString QuitTitle = QStringLiteral("Envoi en cours");
inline const QString QuitAsked = QStringLiteral("Un envoi est en cours. Quitter maintenant ?");
inline const QString QuitBeforeLeft = QStringLiteral(
    "Le document n'est pas encore parti : quitter maintenant arrête l'envoi, et rien n'est envoyé.");
inline const QString QuitAfterLeft = QStringLiteral(
    "Le document est déjà parti : le fax a peut-être été envoyé. Si vous quittez maintenant, vous ne saurez pas "
    "si le site l'a reçu.");
inline const QString QuitButton = QStringLiteral("&Quitter");
inline const QString ContinueButton = QStringLiteral("&Continuer l'envoi");

// The journal of sends, when it cannot be written: %1 why.
inline const QString JournalNotWritten = QStringLiteral("infLe journal des envois n'a pas pu être écrit : %1");
// The journal was damaged: %1 the name it was moved aside under.
inline const QString JournalMovedAside = QStringLiteral(
    "infLe journal des envois était endommagé : il a été mis de côté sous le nom %1, et un nouveau journal commence.");

// Message boxes of the field checks.
inline const QString FieldsMissing = QStringLiteral("Veuillez remplir tous les champs");
inline const QString DocumentMissing = QStringLiteral("Le fichier PDF spécifié est introuvable");
inline const QString DocumentEmpty = QStringLiteral("Le fichier PDF spécifié est vide");
inline const QString ControlCharacter =
    QStringLiteral("Le chemin du fichier PDF contient un retour à la ligne ou un autre caractère de contrôle : "
                   "renommez le fichier");

// A status line as the command line prints it without a terminal.
inline QString printed(const QString &line)
{
    return line.startsWith(QLatin1String("err")) ? QStringLiteral("error: ") + line.mid(3) : line.mid(3);
}

} // namespace Expected
