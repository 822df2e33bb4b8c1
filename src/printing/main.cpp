// The CUPS backend of the "Zirired" queue. CUPS runs it as root (mode 0700) for
// each job: it becomes the user who printed, for good, and either sends the
// document with "zirired --send" under that user's settings (option fax-number)
// or leaves it in the user's outbox for the window. It never runs a shell, and a
// job is never retried once its upload may have reached the site.
//
// Usage: zirired JOB USER TITLE COPIES OPTIONS [FILE]; without arguments, the
// device line for lpinfo. Here is the sequence of a job; each step is in the file
// named after it: Account, DocumentChecks, JobDispatch, then Outbox or SendSupervision.
#include "Account.h"
#include "CupsStatus.h"
#include "DocumentChecks.h"
#include "FileDescriptor.h"
#include "JobDispatch.h"
#include "JobRules.h"
#include "SendSupervision.h"

#include "core/ExitStatusAndFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace printing;

int main(int argc, char **argv)
{
    if (argc == 1) {
        std::puts("direct zirired:/ \"Zirired\" \"Fax par Zirired\"");
        return BackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fputs("Usage: zirired JOB UTILISATEUR TITRE COPIES OPTIONS [FICHIER]\n", stderr);
        return BackendFailed;
    }
    catchCancel();
    signal(SIGPIPE, SIG_IGN);
    umask(077);

    const std::string userName = argv[2];
    const std::string title = argv[3];
    const Options options = parseOptions(argv[5]);

    // The spool file is root's: opened before the user is taken on. Without one, the
    // document is on standard input, which stays open to the end.
    FileDescriptor spoolFile;
    int job = STDIN_FILENO;
    if (argc == 7) {
        spoolFile.reset(open(argv[6], O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!spoolFile.isOpen())
            return refuse("document de la tâche illisible : " + errorText(errno));
        job = spoolFile.get();
    }

    std::string why;
    const Account account = lookUp(userName, why);
    if (account.name.empty())
        return refuse(why);
    if (account.uid == 0)
        return refuse("les tâches de root ne sont pas envoyées : imprimez depuis votre propre compte");
    if (!isUsableHome(account.home))
        return refuse("l'utilisateur " + account.name + " n'a pas de dossier personnel");
    if (!becomeUser(account, why))
        return refuse(why);
    if (!hasHomeFolder(account))
        return refuse("l'utilisateur " + account.name + " n'a pas de dossier personnel");
    // Where the window keeps the settings with XDG_CONFIG_HOME unset: CUPS starts us
    // with an environment of its own, so a session's XDG homes never reach a print job
    // (what that means for a user who moves them: docs/reliability.md).
    if (!hasSettings(account))
        return refuse("aucun réglage de Zirired pour " + account.name + " (~/" + zirired::DefaultConfigHome + "/"
                      + zirired::SettingsFolder + "/" + zirired::SettingsFile
                      + ") : ouvrez Zirired une fois et remplissez ses champs");

    FileDescriptor copy;  // of a document that came through a pipe
    const int document = seekableDocument(job, copy, why);
    if (document < 0 || !checkDocument(document, why))
        return refuse(why);
    return dispatchJob(account, document, title, options);
}
