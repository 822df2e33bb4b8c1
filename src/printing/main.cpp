// The CUPS backend of the "Zirired" queue. CUPS runs it as root (mode 0700) for
// each job: it becomes the user who printed, for good, and either sends the
// document with "zirired --send" under that user's settings (option fax-number)
// or leaves it in the user's outbox for the window. It never runs a shell, and a
// job is never retried once its upload may have reached the site.
//
// Usage: zirired JOB USER TITLE COPIES OPTIONS [FILE]; without arguments, the
// device line for lpinfo.
#include "JobRules.h"

#include "core/ExitStatusAndFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef ZIRIRED_PROGRAM
#define ZIRIRED_PROGRAM "/usr/bin/zirired"
#endif

namespace {

// The exit statuses CUPS gives a meaning to (cups/backend.h).
constexpr int BackendOk = 0;
constexpr int BackendFailed = 1;
constexpr int BackendCancel = 5;

// A send takes a minute or two; past this something is stuck.
constexpr int TimeLimitSeconds = 15 * 60;
// Time the program gets to end by itself after SIGTERM.
constexpr int GraceSeconds = 10;
// Larger than any fax the site would take.
constexpr off_t MaxDocumentBytes = 100 * 1024 * 1024;

volatile sig_atomic_t g_stopRequested = 0;

void onTerm(int)
{
    g_stopRequested = 1;
}

void writeAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// One status line for CUPS: "INFO: ", "ERROR: "...
void say(const char *prefix, const std::string &text)
{
    writeAll(STDERR_FILENO, prefix + printing::printableLine(text) + "\n");
}

// Nothing was sent and the same job would be refused again: cancelled, so that no
// policy retries it or stops the queue for the other users.
int refuse(const std::string &reason)
{
    say("ERROR: ", reason);
    return BackendCancel;
}

std::string errorText(int error)
{
    return std::strerror(error);
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// The user from the password database; empty name when there is none.
Account lookUp(const std::string &name, std::string &why)
{
    Account account;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd *found = nullptr;
        const int error = getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0) {
            why = "lecture de la base des utilisateurs impossible : " + errorText(error);
        } else if (!found) {
            why = "l'utilisateur « " + name + " » est inconnu de ce système";
        } else {
            account.name = entry.pw_name;
            account.uid = entry.pw_uid;
            account.gid = entry.pw_gid;
            account.home = entry.pw_dir ? entry.pw_dir : "";
        }
        return account;
    }
}

// Becomes the user for good: groups, then group, then user, and checks that root
// cannot be had back.
bool becomeUser(const Account &account, std::string &why)
{
    if (geteuid() != 0) {
        // Run by hand as the user themselves: nothing to drop.
        if (getuid() == account.uid && geteuid() == account.uid)
            return true;
        why = "le programme d'impression doit être lancé par CUPS en tant que root (mode 0700)";
        return false;
    }
    if (initgroups(account.name.c_str(), account.gid) != 0) {
        why = "initgroups : " + errorText(errno);
        return false;
    }
    if (setresgid(account.gid, account.gid, account.gid) != 0) {
        why = "setresgid : " + errorText(errno);
        return false;
    }
    if (setresuid(account.uid, account.uid, account.uid) != 0) {
        why = "setresuid : " + errorText(errno);
        return false;
    }
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0 || ruid != account.uid
        || euid != account.uid || suid != account.uid || rgid != account.gid || egid != account.gid
        || sgid != account.gid || setuid(0) == 0 || seteuid(0) == 0) {
        why = "le changement d'utilisateur n'a pas abouti";
        return false;
    }
    return true;
}

bool isDirectory(const std::string &path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string &path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The document as a file that can be read from its start again: a pipe (a filter's
// output) is first copied to an unnamed temporary file of the user's.
int seekableDocument(int fd, std::string &why)
{
    if (lseek(fd, 0, SEEK_SET) == 0)
        return fd;
    std::FILE *copy = std::tmpfile();
    if (!copy) {
        why = "fichier temporaire impossible : " + errorText(errno);
        return -1;
    }
    const int out = fileno(copy);
    char buffer[65536];
    off_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = "lecture du document impossible : " + errorText(errno);
            return -1;
        }
        if (n == 0)
            break;
        total += n;
        if (total > MaxDocumentBytes) {
            why = "document trop volumineux";
            return -1;
        }
        writeAll(out, std::string(buffer, std::size_t(n)));
    }
    if (lseek(out, 0, SEEK_SET) != 0) {
        why = "fichier temporaire illisible";
        return -1;
    }
    return out;  // the FILE stays open until the backend ends
}

// Refuses an empty document or one that is no PDF (a raw job, say).
bool checkDocument(int fd, std::string &why)
{
    struct stat info{};
    if (fstat(fd, &info) != 0) {
        why = "document illisible : " + errorText(errno);
        return false;
    }
    if (info.st_size == 0) {
        why = "le document à envoyer est vide";
        return false;
    }
    if (info.st_size > MaxDocumentBytes) {
        why = "document trop volumineux";
        return false;
    }
    char head[1024];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    if (n <= 0 || std::string(head, std::size_t(n)).find("%PDF-") == std::string::npos) {
        why = "le document reçu n'est pas un PDF";
        return false;
    }
    return true;
}

// Opens (creating it 0700 when missing) each folder of path under dirFd.
int openFolders(int dirFd, const std::vector<std::string> &path, std::string &why)
{
    int current = dirFd;
    for (const std::string &part : path) {
        if (mkdirat(current, part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "création du dossier " + part + " impossible : " + errorText(errno);
            close(current);
            return -1;
        }
        const int next = openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        close(current);
        if (next < 0) {
            why = "ouverture du dossier " + part + " impossible : " + errorText(error);
            return -1;
        }
        current = next;
    }
    return current;
}

bool copyAll(int from, int to)
{
    if (lseek(from, 0, SEEK_SET) != 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(to, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

// No number: the document waits in ~/.local/share/Zirired/outbox for the window.
// Written under a dot name, which the window leaves alone, then given its name
// without ever replacing a document already there. Always below the home: a
// session's XDG_DATA_HOME never reaches a print job, so the window of a user who
// moved it looks elsewhere and never sees the document.
int toOutbox(const Account &account, int document, const std::string &name)
{
    std::string why;
    const int home = open(account.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0)
        return refuse("dossier personnel de " + account.name + " inaccessible : " + errorText(errno));
    const int outbox = openFolders(home, printing::outboxFolders(), why);
    if (outbox < 0)
        return refuse("boîte d'envoi de Zirired : " + why);

    const std::string partial = ".impression-" + std::to_string(getpid()) + ".pdf";
    unlinkat(outbox, partial.c_str(), 0);
    const int fd = openat(outbox, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        close(outbox);
        return refuse("écriture dans la boîte d'envoi impossible : " + errorText(errno));
    }
    const bool written = copyAll(document, fd) && fsync(fd) == 0;
    const int writeError = errno;
    close(fd);
    if (!written) {
        unlinkat(outbox, partial.c_str(), 0);
        close(outbox);
        return refuse("écriture dans la boîte d'envoi impossible : " + errorText(writeError));
    }
    for (int number = 1; number <= 1000; ++number) {
        const std::string final = number == 1 ? name : printing::numberedName(name, number);
        // A link fails on an existing name, where a rename would replace it.
        if (linkat(outbox, partial.c_str(), outbox, final.c_str(), 0) == 0) {
            unlinkat(outbox, partial.c_str(), 0);
            close(outbox);
            say("INFO: ", "Aucun numéro de fax (option fax-number) : « " + final
                              + " » attend dans la boîte d'envoi de Zirired");
            return BackendOk;
        }
        if (errno != EEXIST) {
            const int error = errno;
            unlinkat(outbox, partial.c_str(), 0);
            close(outbox);
            return refuse("dépôt dans la boîte d'envoi impossible : " + errorText(error));
        }
    }
    unlinkat(outbox, partial.c_str(), 0);
    close(outbox);
    return refuse("trop de documents du même nom dans la boîte d'envoi");
}

// Milliseconds from now to the moment until, for poll(): 0 once it has passed.
int msUntil(double until)
{
    const double left = (until - now()) * 1000;
    return left > 0 ? int(left) + 1 : 0;
}

// Stops the program and everything it started (its process group): SIGTERM, then
// SIGKILL after the grace time or once it has ended. It stays unreaped meanwhile: a
// zombie's process group cannot be another's, so that killing the group hits its own.
void stopProgram(pid_t pid, int ended)
{
    kill(-pid, SIGTERM);
    const double until = now() + GraceSeconds;
    pollfd entry{ended, POLLIN, 0};
    while (poll(&entry, 1, msUntil(until)) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);
}

// Relays the program's status lines: "error: " lines are kept for the ERROR line,
// the others go out as INFO lines.
class Relay {
public:
    void take(const char *data, std::size_t size)
    {
        m_pending.append(data, size);
        std::size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            line(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
        if (m_pending.size() > 4096) {
            line(m_pending);
            m_pending.clear();
        }
    }
    void finish()
    {
        if (!m_pending.empty())
            line(m_pending);
        m_pending.clear();
    }
    const std::string &lastError() const { return m_lastError; }

private:
    void line(std::string text)
    {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        static const std::string ErrorPrefix = "error: ";
        if (text.compare(0, ErrorPrefix.size(), ErrorPrefix) == 0) {
            if (!m_lastError.empty())
                say("INFO: ", m_lastError);
            m_lastError = text.substr(ErrorPrefix.size());
        } else if (!text.empty()) {
            say("INFO: ", text);
        }
    }
    std::string m_pending;
    std::string m_lastError;
};

// Runs zirired --send for the user, the document on its standard input.
int sendFax(const Account &account, int document, const std::string &number, const std::string &name)
{
    if (lseek(document, 0, SEEK_SET) != 0)
        return refuse("document illisible");
    int output[2], execStatus[2];
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(execStatus, O_CLOEXEC) != 0) {
        say("ERROR: ", "tube impossible : " + errorText(errno));
        return BackendFailed;
    }

    const std::string program = ZIRIRED_PROGRAM;
    std::vector<std::string> arguments = {"zirired", "--send", "--to=" + number, "--name=" + name, "--", "-"};
    // The homes said outright, the window's defaults under the home the backend
    // checked: the settings the program reads, the journal it writes and the outbox
    // agree, whatever the program would make of an unset variable. A session's own
    // homes are not known here (see main).
    std::vector<std::string> environment = {
        "HOME=" + account.home, "USER=" + account.name, "LOGNAME=" + account.name,
        "XDG_CONFIG_HOME=" + printing::configHome(account.home),
        "XDG_DATA_HOME=" + printing::dataHome(account.home),
        "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen"};
    std::vector<char *> argv, envp;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        say("ERROR: ", "fork impossible : " + errorText(errno));
        return BackendFailed;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (dup2(document, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0
            || dup2(output[1], STDERR_FILENO) < 0)
            _exit(127);
        // CUPS's back and side channels (3, 4) and anything else stay behind; the
        // status pipe, moved to 3, closes with the exec.
        if (execStatus[1] != 3 && (dup2(execStatus[1], 3) != 3 || fcntl(3, F_SETFD, FD_CLOEXEC) != 0))
            _exit(127);
        if (close_range(4, ~0U, 0) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                close(fd);
        if (chdir(account.home.c_str()) != 0 && chdir("/") != 0)
            _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        (void)!write(3, &error, sizeof error);
        _exit(127);
    }
    setpgid(pid, pid);
    close(output[1]);
    close(execStatus[1]);
    int execError = 0;
    const bool execFailed = read(execStatus[0], &execError, sizeof execError) == sizeof execError;
    close(execStatus[0]);
    if (execFailed) {
        close(output[0]);
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        say("ERROR: ", "impossible de lancer " + program + " : " + errorText(execError));
        return BackendFailed;  // nothing reached the site
    }

    int status = 0;
    // Readable once the program has ended (it stays unreaped).
    // (glibc 2.36's <sys/pidfd.h> is not usable from C++: the system call itself.)
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (ended < 0) {
        const int error = errno;
        kill(-pid, SIGKILL);
        close(output[0]);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        say("ERROR: ", "impossible de suivre " + program + " : " + errorText(error));
        return BackendFailed;  // killed before it read its document
    }
    Relay relay;
    const double deadline = now() + TimeLimitSeconds;
    bool open = true, exited = false, timedOut = false, stopped = false;
    double drainUntil = 0;
    for (;;) {
        if (!exited && (g_stopRequested || now() >= deadline)) {
            timedOut = !g_stopRequested;
            stopped = true;
            stopProgram(pid, ended);
            exited = true;
            drainUntil = now() + 1;
        }
        if (exited && (!open || now() >= drainUntil))
            break;
        // The program's output while it runs; once it has ended, what is left in the
        // pipe, for a moment only: helpers left behind may keep it open.
        pollfd entries[2] = {{open ? output[0] : -1, POLLIN, 0}, {exited ? -1 : ended, POLLIN, 0}};
        if (poll(entries, 2, msUntil(exited ? drainUntil : deadline)) < 0)
            continue;  // a signal: CUPS cancelling the job is seen above
        if (entries[0].revents) {
            char buffer[4096];
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n > 0)
                relay.take(buffer, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                open = false;
        }
        if (entries[1].revents & POLLIN) {
            exited = true;
            drainUntil = now() + 2;
        }
    }
    close(ended);
    close(output[0]);
    kill(-pid, SIGKILL);  // anything of the run still about
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    relay.finish();

    // Whether the document went is the program's to say (ExitUncertain, or its last
    // line once stopped): the backend sees nothing of the upload. One killed before
    // it could say leaves it unknown, and the job says so. Either way the job is
    // cancelled, never retried.
    printing::SendEnd end;
    end.stoppedBy = timedOut        ? printing::SendEnd::Stop::TimeLimit
        : stopped                   ? printing::SendEnd::Stop::Cancelled
                                    : printing::SendEnd::Stop::None;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    end.lastError = relay.lastError();
    const printing::JobEnd job = printing::judgeSend(end, number, TimeLimitSeconds / 60);
    say(job.error ? "ERROR: " : "INFO: ", job.reason);
    return job.sent ? BackendOk : BackendCancel;
}

} // namespace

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
    struct sigaction action{};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    umask(077);

    const std::string userName = argv[2];
    const std::string title = argv[3];
    const printing::Options options = printing::parseOptions(argv[5]);

    // The spool file is root's: opened before the user is taken on.
    int document = STDIN_FILENO;
    if (argc == 7) {
        document = open(argv[6], O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (document < 0)
            return refuse("document de la tâche illisible : " + errorText(errno));
    }

    std::string why;
    const Account account = lookUp(userName, why);
    if (account.name.empty())
        return refuse(why);
    if (account.uid == 0)
        return refuse("les tâches de root ne sont pas envoyées : imprimez depuis votre propre compte");
    if (account.home.empty() || account.home[0] != '/' || account.home == "/")
        return refuse("l'utilisateur " + account.name + " n'a pas de dossier personnel");
    if (!becomeUser(account, why))
        return refuse(why);
    if (!isDirectory(account.home))
        return refuse("l'utilisateur " + account.name + " n'a pas de dossier personnel");
    // The settings of the installed program where the window keeps them with
    // XDG_CONFIG_HOME unset: CUPS starts us with an environment of its own, so a
    // session's XDG_CONFIG_HOME and XDG_DATA_HOME never reach a print job. For a user
    // whose session moves them, the job still looks under ~/.config and
    // ~/.local/share: it is refused here, or sent with an older file left there, and
    // its journal row and outbox document are not where that session's window looks.
    if (!isRegularFile(printing::settingsFile(account.home)))
        return refuse("aucun réglage de Zirired pour " + account.name + " (~/" + zirired::DefaultConfigHome + "/"
                      + zirired::SettingsFolder + "/" + zirired::SettingsFile
                      + ") : ouvrez Zirired une fois et remplissez ses champs");

    document = seekableDocument(document, why);
    if (document < 0 || !checkDocument(document, why))
        return refuse(why);

    const std::string name = printing::safeDocumentName(title);
    bool given = false;
    const std::string number = printing::findOption(options, "fax-number", &given);
    if (!given || number.empty())
        return toOutbox(account, document, name);
    if (!printing::isFaxNumber(number))
        return refuse("numéro de fax invalide : chiffres, espaces et + . - ( ) seulement");
    return sendFax(account, document, number, name);
}
