/*
 * Routes every information message to the handler set by SetHandler, when one is set, and
 * otherwise to a modal message box with an OK button.
 */
#include "shell/InfoBox.h"

#include <QMessageBox>

namespace {
InfoBox::Handler &handler()
{
    static InfoBox::Handler instance;
    return instance;
}
} // namespace

void InfoBox::Show(QWidget *parent, const QString &text)
{
    if (handler()) {
        handler()(text);
        return;
    }
    QMessageBox::information(parent, QStringLiteral("Information"), text, QMessageBox::Ok);
}

void InfoBox::SetHandler(Handler h)
{
    handler() = std::move(h);
}
