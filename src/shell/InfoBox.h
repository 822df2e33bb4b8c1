#pragma once
// The program's information message box (title "Information", one OK button).
#include <QString>
#include <functional>

class QWidget;

namespace InfoBox {

void Show(QWidget *parent, const QString &text);

// For tests and the command line: while set, receives the text instead of a box being shown.
using Handler = std::function<void(const QString &text)>;
void SetHandler(Handler handler);

} // namespace InfoBox
