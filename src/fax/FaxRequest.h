#pragma once
// What a send is asked to do, and what became of it.
#include "core/FaxResult.h"
#include "core/Settings.h"

#include <QString>

struct FaxRequest {
    QString login;
    QString password;
    QString recipient;  // as typed: normalised by the submission
    QString recipientTyped;  // journaled as typed when not recipient itself (an address book's name)
    bool hideSender = true;
    QString document;   // path of the file to send; a relative one starts from the current folder
    bool documentFromStandardInput = false;  // document is a private copy of it: journaled as "-"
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
};
