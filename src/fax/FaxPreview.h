#pragma once
// The fax a request makes, composed as a run composes it, for the eye: the window's
// « Aperçu… » and `zirired --send --preview` show the same thing. Nothing reaches the
// site.
#include "fax/FaxRequest.h"

#include <QString>

struct FaxPreview {
    // A PDF of what goes (the composed fax, the lone PDF itself, or a lone image or text
    // laid out as a composed fax lays it), or nothing to show: a lone document only the
    // site lays out, or one that does not open here.
    QString pdfPath;   // empty when there is nothing to show
    QString document;  // the lone document when there is nothing to show
    int pages = -1;

    // « aperçu impossible : … », when there is nothing to show.
    QString notice() const;
};

// Relative documents start from the current folder; the cover page names the recipient
// recipientName. Composes
// into folder (the caller's, which it removes). False, with the refusal's words or the
// trouble's, when the fax cannot be made.
bool prepareFaxPreview(FaxRequest request, const QString &recipientName, const QString &folder,
                       FaxPreview *preview, QString *errorString);
