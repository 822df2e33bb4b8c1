#pragma once
// What became of one send, from the window, the command line or the print queue.
// The submission decides it; the journal stores its name, the command line maps it
// to an exit status, and every user sees the same French words for it.
#include <QString>

#include <optional>

enum class FaxResult {
    Sent,         // the site answered that it took the fax
    QuotaReached, // the site's quota page
    Refused,      // a check refused the request before anything reached the site
    Rejected,     // the site answered the submission with its form and an error
    Failed,       // the run ended before the document went, or the site answered an error
    Uncertain,    // the document went and the site's answer never came: it may have been sent
    Interrupted,  // stopped (window closed, SIGINT, SIGTERM) before the document went
};

// The journal's name of a result: "sent", "quota", "refused", "rejected", "failed",
// "uncertain", "interrupted".
QString faxResultName(FaxResult result);
std::optional<FaxResult> faxResultFromName(const QString &name);

// The short French words for a result, as the journal listing and the summary of a
// send to several recipients show them: "envoyé", "peut-être envoyé"...
QString faxResultText(FaxResult result);
