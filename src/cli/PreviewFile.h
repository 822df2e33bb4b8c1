#pragma once
// `zirired --send … --preview FILE`: the fax the send would compose for its one
// recipient, written to FILE; nothing reaches the site, no browser starts.
#include "cli/RecipientLookup.h"
#include "cli/SendExitStatus.h"
#include "fax/FaxRequest.h"

#include <QString>

class StatusPrinter;

// fax is the request without its recipient; journalPath, where the address book names
// the recipient's number for the cover page, as a run does.
SendEnd writePreview(FaxRequest fax, const ResolvedRecipient &recipient, const QString &journalPath,
                     const QString &outputPath, const StatusPrinter &printer);
