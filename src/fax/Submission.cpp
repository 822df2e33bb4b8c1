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

    int index = WBFindElement(QStringLiteral("A"), QStringLiteral("HREF"), 1, QStringLiteral("sommaire=telephone"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBClick(index);
    WBWaitForPage(QStringLiteral("sommaire=telephone"));

    AddStatus(QStringLiteral("cmdEnvoi du document..."));
    index = WBFindElement(QStringLiteral("A"), QStringLiteral("HREF"), 1, QStringLiteral("tel_fax.pl"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBClick(index);
    WBWaitForPage(QStringLiteral("tel_fax.pl"));

    index = WBFindElement(QStringLiteral("INPUT"), QStringLiteral("id"), 1, QStringLiteral("destinataire"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBSetValue(index, fax);

    index = WBFindElement(QStringLiteral("INPUT"), QStringLiteral("name"), 1, QStringLiteral("masque"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBSetChecked(index, ui->CheckBoxHideSender->isChecked());

    index = WBFindElement(QStringLiteral("INPUT"), QStringLiteral("name"), 1, QStringLiteral("email_ack"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBSetChecked(index, true);

    index = WBFindElement(QStringLiteral("INPUT"), QStringLiteral("id"), 1, QStringLiteral("document"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBSetFileField(index, ui->EditPDF->text());

    index = WBFindElement(QStringLiteral("INPUT"), QStringLiteral("value"), 1, QStringLiteral("Envoyer"));
    if (index == -1)
        return AddStatus(SendFailed);
    WBClick(index);
    WBWaitForPage(QStringLiteral("tel_fax.pl"));

    if (FLimitReached) {
        AddStatus(QStringLiteral("errLa limite maximale d'envoi de fax a été atteinte"));
    } else {
        AddStatus(QStringLiteral("infFax envoyé."));
        AddStatus(QStringLiteral("infVous allez recevoir le rapport par e-mail."));
    }
}
