#pragma once
// What a job becomes once the user is taken on and the document checked: a fax
// sent by "zirired --send", a document left in the outbox, or a refusal; and the
// exit status that tells CUPS.
#include "Account.h"
#include "JobRules.h"

#include <string>

namespace printing {

// Nothing was sent and the same job would be refused again: cancelled, so that no
// policy retries it or stops the queue for the other users.
int refuse(const std::string &reason);

// With a valid fax-number option, the fax is sent; without one, the document goes
// to the outbox; with one that is no number, the job is refused. document is the
// job's checked PDF, title names it. The exit status for CUPS.
int dispatchJob(const Account &account, int document, const std::string &title, const Options &options);

} // namespace printing
