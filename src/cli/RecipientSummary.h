#pragma once
// The lines that end a send to several recipients, one each, in the order given:
// "0123456789 : envoyé, 4 pages", "… : échec (message)", "… : non tenté (limite atteinte)".
#include "fax/FaxRequest.h"

#include <QString>

#include <optional>

// What became of one recipient of the send: its outcome, or why it was not tried.
struct RecipientResult {
    std::optional<FaxOutcome> outcome;
    bool notTriedForQuota = false;  // when not tried: the quota, else a request to stop
};

// The recipient as typed, and its result in the journal listing's words; a failure,
// a rejection or a refusal gives its reason too, on one line.
QString recipientSummary(const QString &recipient, const RecipientResult &result);
