#pragma once
// What a send is asked to do, and what became of it.
#include "core/FaxResult.h"
#include "core/Settings.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a cover page says beyond what the send knows: the sender's number is the login,
// left out when the caller's number is hidden; the recipient's name is the address
// book's.
struct CoverRequest {
    QString senderName;
    QString subject;
    QString message;
};

struct FaxRequest {
    QString login;
    QString password;
    QString recipient;  // as typed: normalised by the submission
    QString recipientTyped;  // journaled as typed when not recipient itself (an address book's name)
    bool hideSender = true;
    // The files to send, in order (several go as one PDF); a relative path starts from
    // the current folder.
    QStringList documents;
    bool documentFromStandardInput = false;  // the one document is a private copy of it: journaled as "-"
    std::optional<CoverRequest> cover;
    SiteSettings site;
};

// What became of a run, with the words that end its log.
struct FaxOutcome {
    FaxResult result = FaxResult::Failed;
    // The words the run ended on, in French: the journal's last status, and the
    // reason the command line's summary gives.
    QString message;
    // A fault of the site or the engine met after the connection (an error page, the
    // time limit, a page that stopped answering): the window reports it in a message
    // box too, as it does for any failure it did not expect.
    bool unexpectedFault = false;
    // The pages that went or would have gone; -1 when unknown (a format only the site
    // converts, or a run refused before its documents were read).
    int pages = -1;
};
