/*
 * Gives the main window's controls their accessible names and descriptions, takes each field's
 * name from its label, ties each label to its field as buddy, and leaves the given browser widget
 * out of accessibility.
 */
#include "gui/ScreenReaderNames.h"

#include "gui/WindowAccessibility.h"
#include "ui_MainWindow.h"

#include <QRegularExpression>

void nameForScreenReaders(Ui::MainWindow &ui, QWidget *hiddenBrowser)
{
    // A field's name is its label's text without the colon; the labels keep their
    // texts, and no mnemonic is added to them.
    const std::pair<QLabel *, QWidget *> labelled[] = {
        {ui.loginLabel, ui.loginEdit},
        {ui.passwordLabel, ui.passwordEdit},
        {ui.faxLabel, ui.faxEdit},
        {ui.documentLabel, ui.documentEdit},
    };
    for (const auto &[label, field] : labelled) {
        label->setBuddy(field);
        QString name = label->text();
        // A trailing colon and the spaces around it go: « Identifiant : » becomes « Identifiant ».
        name.remove(QRegularExpression(QStringLiteral("\\s*:\\s*$")));
        field->setAccessibleName(name);
    }
    ui.loginEdit->setAccessibleDescription(ui.loginHintLabel->text());
    // The browse button's accessible name and tooltip say the same words, whatever the button
    // shows.
    ui.browseButton->setAccessibleName(QStringLiteral("Parcourir…"));
    ui.browseButton->setToolTip(QStringLiteral("Parcourir…"));
    ui.browseButton->setAccessibleDescription(QStringLiteral("Choisir le fichier à envoyer"));
    ui.previewButton->setAccessibleName(QStringLiteral("Aperçu…"));
    ui.previewButton->setAccessibleDescription(QStringLiteral("Voir le fax tel qu'il partira, page par page"));
    ui.statusList->setAccessibleName(QStringLiteral("État de l'envoi"));
    // The browser passed in is left out for screen readers; nothing else here changes what it
    // shows.
    setLeftOutOfAccessibility(hiddenBrowser, true);
}
