#include "JobDispatch.h"

#include "CupsStatus.h"
#include "Outbox.h"
#include "SendSupervision.h"

#include <unistd.h>

namespace printing {
namespace {

int toOutbox(const Account &account, int document, const std::string &name)
{
    const OutboxDrop drop = dropInOutbox(account, document, name);
    if (!drop.dropped)
        return refuse(drop.why);
    say("INFO: ", "Aucun numéro de fax (option fax-number) : « " + drop.fileName
                      + " » attend dans la boîte d'envoi de Zirired");
    return BackendOk;
}

// A send that never started is left to the queue's error policy: nothing reached
// the site. Once it has run, whether the document went is the program's to say (ExitUncertain, or its last
// line once stopped): the backend sees nothing of the upload. One killed before it
// could say leaves it unknown, and the job says so. Either way it is cancelled.
int sendFax(const Account &account, int document, const std::string &number, const std::string &name)
{
    if (lseek(document, 0, SEEK_SET) != 0)
        return refuse("document illisible");
    const SendRun run = superviseSend(account, document, number, name);
    if (!run.started) {
        say("ERROR: ", run.whyNotStarted);
        return BackendFailed;
    }
    const JobEnd job = judgeSend(run.end, number, SendTimeLimitSeconds / 60);
    say(job.error ? "ERROR: " : "INFO: ", job.reason);
    return job.sent ? BackendOk : BackendCancel;
}

} // namespace

int refuse(const std::string &reason)
{
    say("ERROR: ", reason);
    return BackendCancel;
}

int dispatchJob(const Account &account, int document, const std::string &title, const Options &options)
{
    const std::string name = safeDocumentName(title);
    bool given = false;
    const std::string number = findOption(options, "fax-number", &given);
    if (!given || number.empty())
        return toOutbox(account, document, name);
    if (!isFaxNumber(number))
        return refuse("numéro de fax invalide : chiffres, espaces et + . - ( ) seulement");
    return sendFax(account, document, number, name);
}

} // namespace printing
