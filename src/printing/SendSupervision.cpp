#include "SendSupervision.h"

#include "CupsStatus.h"
#include "FileDescriptor.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef ZIRIRED_PROGRAM
#define ZIRIRED_PROGRAM "/usr/bin/zirired"
#endif

namespace printing {
namespace {

// The program a job with a number runs, where the package puts it.
constexpr const char *ProgramPath = ZIRIRED_PROGRAM;
// Time the program gets to end by itself after SIGTERM.
constexpr int GraceSeconds = 10;

volatile sig_atomic_t g_stopRequested = 0;

void onTerm(int)
{
    g_stopRequested = 1;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Milliseconds from now to the moment until, for poll(): 0 once it has passed.
int msUntil(double until)
{
    const double left = (until - now()) * 1000;
    return left > 0 ? int(left) + 1 : 0;
}

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

bool openPipe(Pipe &pipe)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pipe.readEnd = FileDescriptor(ends[0]);
    pipe.writeEnd = FileDescriptor(ends[1]);
    return true;
}

std::vector<std::string> sendArguments(const std::string &number, const std::string &name)
{
    return {"zirired", "--send", "--from-print-queue", "--to=" + number, "--name=" + name, "--", "-"};
}

// The homes said outright, the window's defaults under the home the backend
// checked: the settings the program reads, the journal it writes and the outbox
// agree, whatever the program would make of an unset variable. A session's own
// homes are not known here (see main). Nothing else of CUPS's environment.
std::vector<std::string> cleanEnvironment(const Account &account)
{
    return {"HOME=" + account.home, "USER=" + account.name, "LOGNAME=" + account.name,
            "XDG_CONFIG_HOME=" + configHome(account.home), "XDG_DATA_HOME=" + dataHome(account.home),
            "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "QT_QPA_PLATFORM=offscreen"};
}

// execve()'s array: pointers into strings, which outlive it, then a null.
std::vector<char *> pointersTo(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's side of the fork: the document on standard input, output and error
// into the pipe, its own process group, then the program. Only async-signal-safe
// calls here. On a failed exec its errno goes up the status pipe.
[[noreturn]] void execProgram(const char *program, char *const *argv, char *const *envp, const char *home,
                              int document, int output, int execStatus)
{
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (dup2(document, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0)
        _exit(127);
    // CUPS's back and side channels (3, 4) and anything else stay behind; the
    // status pipe, moved to 3, closes with the exec.
    if (execStatus != 3 && (dup2(execStatus, 3) != 3 || fcntl(3, F_SETFD, FD_CLOEXEC) != 0))
        _exit(127);
    if (close_range(4, ~0U, 0) != 0)
        for (int fd = 4; fd < 65536; ++fd)
            close(fd);
    if (chdir(home) != 0 && chdir("/") != 0)
        _exit(127);
    execve(program, argv, envp);
    const int error = errno;
    (void)!write(3, &error, sizeof error);
    _exit(127);
}

// Waits for the program to end, again after a signal; its wait status.
int reap(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The program running: pid -1 and why when it could not be started.
struct Started {
    pid_t pid = -1;
    FileDescriptor output;  // the read end of its standard output and error
    std::string why;
};

Started startProgram(const Account &account, int document, const std::string &number, const std::string &name)
{
    Started started;
    Pipe output, execStatus;
    if (!openPipe(output) || !openPipe(execStatus)) {
        started.why = "tube impossible : " + errorText(errno);
        return started;
    }
    const std::string program = ProgramPath;
    std::vector<std::string> arguments = sendArguments(number, name);
    std::vector<std::string> environment = cleanEnvironment(account);
    const std::vector<char *> argv = pointersTo(arguments);
    const std::vector<char *> envp = pointersTo(environment);

    const pid_t pid = fork();
    if (pid < 0) {
        started.why = "fork impossible : " + errorText(errno);
        return started;
    }
    if (pid == 0)
        execProgram(program.c_str(), argv.data(), envp.data(), account.home.c_str(), document,
                    output.writeEnd.get(), execStatus.writeEnd.get());
    setpgid(pid, pid);
    output.writeEnd.reset();
    execStatus.writeEnd.reset();
    int execError = 0;
    const bool execFailed = read(execStatus.readEnd.get(), &execError, sizeof execError) == sizeof execError;
    execStatus.readEnd.reset();
    if (execFailed) {
        output.readEnd.reset();
        reap(pid);
        started.why = "impossible de lancer " + program + " : " + errorText(execError);
        return started;  // nothing reached the site
    }
    started.pid = pid;
    started.output = std::move(output.readEnd);
    return started;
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

void sayInfo(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        say("INFO: ", line);
}

// Relays the program's output until it has ended (ended, its pidfd, is readable),
// stopping it on a cancel or past the time limit; whether the backend stopped it.
SendEnd::Stop relayUntilEnd(pid_t pid, int output, int ended, OutputLines &lines)
{
    const double deadline = now() + SendTimeLimitSeconds;
    bool outputOpen = true, exited = false, timedOut = false, stopped = false;
    double drainUntil = 0;
    for (;;) {
        if (!exited && (g_stopRequested || now() >= deadline)) {
            timedOut = !g_stopRequested;
            stopped = true;
            stopProgram(pid, ended);
            exited = true;
            drainUntil = now() + 1;
        }
        if (exited && (!outputOpen || now() >= drainUntil))
            break;
        // The program's output while it runs; once it has ended, what is left in the
        // pipe, for a moment only: helpers left behind may keep it open.
        pollfd entries[2] = {{outputOpen ? output : -1, POLLIN, 0}, {exited ? -1 : ended, POLLIN, 0}};
        if (poll(entries, 2, msUntil(exited ? drainUntil : deadline)) < 0)
            continue;  // a signal: CUPS cancelling the job is seen above
        if (entries[0].revents) {
            char buffer[4096];
            const ssize_t n = read(output, buffer, sizeof buffer);
            if (n > 0)
                sayInfo(lines.take(buffer, std::size_t(n)));
            else if (n == 0 || errno != EINTR)
                outputOpen = false;
        }
        if (entries[1].revents & POLLIN) {
            exited = true;
            drainUntil = now() + 2;
        }
    }
    return timedOut ? SendEnd::Stop::TimeLimit : stopped ? SendEnd::Stop::Cancelled : SendEnd::Stop::None;
}

} // namespace

void catchCancel()
{
    struct sigaction action{};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

SendRun superviseSend(const Account &account, int document, const std::string &number, const std::string &name)
{
    SendRun run;
    Started program = startProgram(account, document, number, name);
    if (program.pid < 0) {
        run.whyNotStarted = program.why;
        return run;
    }
    // Readable once the program has ended (it stays unreaped).
    // (glibc 2.36's <sys/pidfd.h> is not usable from C++: the system call itself.)
    FileDescriptor ended(static_cast<int>(syscall(SYS_pidfd_open, program.pid, 0)));
    if (!ended.isOpen()) {
        const int error = errno;
        kill(-program.pid, SIGKILL);
        program.output.reset();
        reap(program.pid);
        run.whyNotStarted = "impossible de suivre " + std::string(ProgramPath) + " : " + errorText(error);
        return run;  // killed before it read its document
    }
    OutputLines lines;
    const SendEnd::Stop stoppedBy = relayUntilEnd(program.pid, program.output.get(), ended.get(), lines);
    ended.reset();
    program.output.reset();
    kill(-program.pid, SIGKILL);  // anything of the run still about
    const int status = reap(program.pid);
    sayInfo(lines.finish());

    run.started = true;
    run.end.stoppedBy = stoppedBy;
    run.end.exited = WIFEXITED(status);
    run.end.code = run.end.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    run.end.lastError = lines.lastError();
    return run;
}

} // namespace printing
