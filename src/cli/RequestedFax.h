#pragma once
// The fax a send asks for, to no recipient yet: the options, the settings file for
// what they leave out, and the document itself when it comes on standard input.
#include "cli/CommandLineOptions.h"
#include "cli/SendExitStatus.h"
#include "fax/FaxRequest.h"

#include <QString>

#include <optional>

class StandardInputDocument;
class StatusPrinter;
class TerminationWatcher;

// Once the application object exists, for the settings file beside the program. The
// password: the one given (standard input), else the keyring's, else the file's; a
// move of the file's into the keyring is said on printer. False, with errorString,
// when the cover page's message file cannot be read.
bool requestedFax(const CommandLineOptions &options, const std::optional<QString> &password,
                  const StatusPrinter &printer, FaxRequest *fax, QString *errorString);

// Standard input copied into input and made fax's document, when the options give
// "-": how the send ends, said on printer, when it cannot be; else nothing.
std::optional<SendEnd> receiveDocument(const CommandLineOptions &options, StandardInputDocument &input,
                                       const TerminationWatcher &termination, const StatusPrinter &printer,
                                       FaxRequest &fax);
