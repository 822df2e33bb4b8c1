/*
 * Builds and runs the question put to a user who quits during a send. text() joins the fixed
 * question and the consequence for the given stage; ask() hands that text to the test hook first,
 * and only shows a message box when the hook gives no answer. While the box is open, the
 * submission's submissionLeft signal switches the box to the after-departure wording and icon.
 */
#include "gui/QuitQuestion.h"

#include "fax/FaxSubmission.h"

#include <QMessageBox>
#include <QPushButton>

DialogHook<QuitQuestion::Answer> QuitQuestion::testHook;

namespace {

const QString Title = QStringLiteral("Envoi en cours");
const QString Question = QStringLiteral("Un envoi est en cours. Quitter maintenant ?");

QString consequence(bool documentLeft)
{
    if (documentLeft) {
        return QStringLiteral("Le document est déjà parti : le fax a peut-être été envoyé. Si vous quittez "
                              "maintenant, vous ne saurez pas si le site l'a reçu.");
    }
    return QStringLiteral("Le document n'est pas encore parti : quitter maintenant arrête l'envoi, et rien "
                          "n'est envoyé.");
}

} // namespace

QString QuitQuestion::text(bool documentLeft)
{
    return Question + QLatin1Char('\n') + consequence(documentLeft);
}

QuitQuestion::Answer QuitQuestion::ask(QWidget *parent, FaxSubmission *submission, bool documentLeft)
{
    // Any answer from the hook ends the question here, before a box is built, and the hook sees
    // the same words the box would show.
    if (const auto answer = testHook.answer(text(documentLeft)))
        return *answer;
    QMessageBox box(documentLeft ? QMessageBox::Warning : QMessageBox::Question, Title, Question,
                    QMessageBox::NoButton, parent);
    box.setInformativeText(consequence(documentLeft));
    QPushButton *quit = box.addButton(QStringLiteral("&Quitter"), QMessageBox::DestructiveRole);
    QPushButton *stay = box.addButton(QStringLiteral("&Continuer l'envoi"), QMessageBox::RejectRole);
    // Stay is both the default and the escape button, so Enter and Esc both keep the send going.
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    // The run goes on under the question: the form may leave meanwhile.
    QObject::connect(submission, &FaxSubmission::submissionLeft, &box, [&box] {
        box.setIcon(QMessageBox::Warning);
        box.setInformativeText(consequence(true));
    });
    box.exec();
    // Only a click on Quit quits; Esc, and anything else that ends the box, reads as continuing.
    return box.clickedButton() == quit ? Answer::Quit : Answer::ContinueSending;
}
