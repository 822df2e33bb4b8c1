#pragma once
// A job without a number: its document waits in the user's outbox,
// ~/.local/share/Zirired/outbox, for the window to send.
#include "Account.h"

#include <string>

namespace printing {

// Where the document went, or why it could not.
struct OutboxDrop {
    bool dropped = false;
    std::string fileName;  // its name in the outbox: name, or name numbered
    std::string why;
};

// Copies the document into the outbox under name, or the first numbered name
// ("Lettre (2).pdf") free, never replacing a document already there. Run as the
// user, below their home.
OutboxDrop dropInOutbox(const Account &account, int document, const std::string &name);

} // namespace printing
