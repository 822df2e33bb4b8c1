// The command behind "Envoyer le fax": checks the fields, then drives the site
// stage by stage and reports the outcome in the status log.
#include "fax/TextRules.h"
#include "platform/BrowserHost.h"
#include "platform/Error.h"
#include "shell/InfoBox.h"
#include "shell/UnitMain.h"
#include "ui_UnitMain.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

constexpr int HeightDuringSubmission = 420;

const QString SendFailed = QStringLiteral("errErreur lors de l'envoi du fax...");

} // namespace

void TFormMain::ButtonStartClick()
{
    FLimitReached = false;
    ui->ButtonStart->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { ui->ButtonStart->setEnabled(true); });

    const QString fax = NormaliseFaxNumber(ui->EditFax->text());
    if (fax.isEmpty() || ui->EditLogin->text().isEmpty() || ui->EditPassword->text().isEmpty()
        || ui->EditPDF->text().isEmpty()) {
        InfoBox::Show(this, QStringLiteral("Veuillez remplir tous les champs"));
        return;
    }
    const QFileInfo document(ui->EditPDF->text());
    if (!document.exists() || document.isDir()) {
        InfoBox::Show(this, QStringLiteral("Le fichier PDF spécifié est introuvable"));
        return;
    }
    if (HasControlCharacter(ui->EditPDF->text())) {
        // Such a name cannot be typed into the file chooser.
        InfoBox::Show(this, QStringLiteral("Le chemin du fichier PDF contient un retour à la ligne ou un "
                                           "autre caractère de contrôle : renommez le fichier"));
        return;
    }
    if (document.size() == 0) {
        // The site would answer with its form again, which looks like success.
        InfoBox::Show(this, QStringLiteral("Le fichier PDF spécifié est vide"));
        return;
    }

    SetOuterHeight(HeightDuringSubmission);
    ui->MemoStatus->setVisible(true);

    AddStatus(QStringLiteral("cmdConnexion au site Nubo..."));
    try {
        m_browser->setAnswerLimitMs(waitLimitMs());
        const QUrl login = BuildLoginAddress(siteAddress(), ui->EditLogin->text(), ui->EditPassword->text());
        WBNavigate(login, QStringLiteral("console.pl"));
    } catch (const std::exception &error) {
        const auto *ours = dynamic_cast<const Error *>(&error);
        AddStatus(QStringLiteral("errL'erreur suivante s'est produite lors de la connexion :"));
        AddStatus(QStringLiteral("err  ") + (ours ? ours->message() : QString::fromLocal8Bit(error.what())));
        return;
    }
    AddStatus(QStringLiteral("infConnecté."));
    AddStatus(QStringLiteral("cmdAccès au service d'envoi de fax..."));

    // Each stage acts on the first element that matches; when there is none the
    // run ends with the same line, whatever the stage.
    int index = -1;
    const auto find = [&](const char *tag, const char *attribute, const char *fragment) {
        index = WBFindElement(QLatin1String(tag), QLatin1String(attribute), 1, QLatin1String(fragment));
        if (index == -1)
            AddStatus(SendFailed);
        return index != -1;
    };

    if (!find("A", "HREF", "sommaire=telephone"))
        return;
    WBClick(index);
    WBWaitForPage(QStringLiteral("sommaire=telephone"));

    AddStatus(QStringLiteral("cmdEnvoi du document..."));
    if (!find("A", "HREF", "tel_fax.pl"))
        return;
    WBClick(index);
    WBWaitForPage(QStringLiteral("tel_fax.pl"));

    if (!find("INPUT", "id", "destinataire"))
        return;
    WBSetValue(index, fax);
    if (!find("INPUT", "name", "masque"))
        return;
    WBSetChecked(index, ui->CheckBoxHideSender->isChecked());  // read now: it may change during a run
    if (!find("INPUT", "name", "email_ack"))
        return;
    WBSetChecked(index, true);
    if (!find("INPUT", "id", "document"))
        return;
    const QString path = ui->EditPDF->text();
    WBSetFileField(index, path);
    // Never submit the form without the document: the result page would look the same.
    if (!WBFileFieldHolds(index, path)) {
        AddStatus(SendFailed);
        return;
    }

    if (!find("INPUT", "value", "Envoyer"))
        return;
    WBClick(index);
    WBWaitForPage(QStringLiteral("tel_fax.pl"));

    if (FLimitReached) {
        AddStatus(QStringLiteral("errLa limite maximale d'envoi de fax a été atteinte"));
    } else {
        AddStatus(QStringLiteral("infFax envoyé."));
        AddStatus(QStringLiteral("infVous allez recevoir le rapport par e-mail."));
    }
}
