/*
 * Runs a private copy of the program as a child process and collects what it leaves behind.
 * Installation copies the binary into a temporary folder, with its settings file and a home folder
 * beside it. start() builds the environment and passes it to startProgram. The RunningProgram it
 * returns owns the process, keeps the standard error read so far in m_err, and times the run from
 * its construction. finish() ends a run and gathers the results into a Run. run() and
 * runProgramIn() call write, closeInput and finish in that order, and listJournal() turns a
 * journal listing's output lines into JSON rows.
 */
#include "Installation.h"

#include "TestFiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

QStringList Run::errLines() const
{
    // Blank lines are dropped, including the empty piece after a final newline: "a\n\nb\n" gives
    // ["a", "b"].
    QStringList lines = err.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QStringList Run::outLines() const
{
    QStringList lines = out.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

RunningProgram::RunningProgram(std::unique_ptr<QProcess> process) : m_process(std::move(process))
{
    // The process was started before this object existed, so Run::ms counts from just after the
    // start until finish() reads the clock.
    m_clock.start();
}

bool RunningProgram::waitForError(const QString &text, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    // Adds whatever standard error holds to m_err, and quits the loop once the text is there or
    // the process has ended.
    const auto check = [&] {
        m_err += m_process->readAllStandardError();
        if (QString::fromUtf8(m_err).contains(text) || m_process->state() == QProcess::NotRunning)
            loop.quit();
    };
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, &loop, check);
    QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    // This first check runs before waiting because text that is already buffered raises no further
    // readyRead signal, so without it the loop could sit until the limit.
    check();
    if (!QString::fromUtf8(m_err).contains(text) && m_process->state() != QProcess::NotRunning)
        loop.exec();
    // Picks up what arrived between the last signal and the loop's end, for instance when finished
    // or the timer quit it.
    m_err += m_process->readAllStandardError();
    return QString::fromUtf8(m_err).contains(text);
}

Run RunningProgram::finish(int limitMs)
{
    QEventLoop loop;
    QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(m_process.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    // The loop also quits on errorOccurred, which can come while the process still runs, so the
    // state and the timer are tested again before waiting once more.
    while (m_process->state() != QProcess::NotRunning && limit.isActive())
        loop.exec();

    Run run;
    // Taken before any kill, so a killed run reports the time it was given rather than the time it
    // took to die.
    run.ms = m_clock.elapsed();
    // A process that is still running means the limit passed: it is killed, and finished stays
    // false.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    } else {
        // A program that failed to start also ends up NotRunning, so the error is checked as well
        // as a normal exit.
        run.finished = m_process->error() != QProcess::FailedToStart
            && m_process->exitStatus() == QProcess::NormalExit;
    }
    run.exitCode = m_process->exitCode();
    run.out = QString::fromUtf8(m_process->readAllStandardOutput());
    // m_err holds what waitForError() already read, and the rest is appended after it, so no
    // output is lost between the two.
    run.err = QString::fromUtf8(m_err + m_process->readAllStandardError());
    return run;
}

Installation::Installation(const QByteArray &settings)
{
    // The copy sits in the temporary folder so the program finds its settings file and journal
    // beside it. qFatal stops the whole test binary, not only the case.
    m_program = m_dir.filePath(QStringLiteral("zirired"));
    if (!QFile::copy(QStringLiteral(ZIRIRED_PATH), m_program))
        qFatal("cannot copy the program");
    QFile ini(settingsPath());
    if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
        qFatal("cannot write the settings file");
    // start() points HOME here, so the folder must exist first.
    QDir().mkpath(homePath());
}

QByteArray Installation::settings() const
{
    QFile ini(settingsPath());
    // The marker text shows up in failure messages, where an empty result would hide the failure.
    return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray("(unreadable)");
}

QString Installation::newDocument(int size, const QString &name) const
{
    const QString document = folder() + QLatin1Char('/') + name;
    writeRandomDocument(document, size);
    return document;
}

namespace {

std::unique_ptr<RunningProgram> startProgram(const QString &program, const QStringList &arguments,
                                             const QProcessEnvironment &environment, const QString &errorFile)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // The working directory is the program's own folder, so relative paths the program uses land
    // there.
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    process->setProcessEnvironment(environment);
    // With an error file, standard error no longer reaches the process, so waitForError() cannot
    // see it and Run::err stays empty.
    if (!errorFile.isEmpty())
        process->setStandardErrorFile(errorFile, QIODevice::Append);
    process->start();
    return std::make_unique<RunningProgram>(std::move(process));
}

Run runToTheEnd(RunningProgram &program, const QByteArray &input)
{
    // Closing the input gives the program end of file, so a program that reads standard input to
    // its end can finish.
    program.write(input);
    program.closeInput();
    return program.finish();
}

} // namespace

std::unique_ptr<RunningProgram> Installation::start(const QStringList &arguments, const QString &errorFile) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a display, the platform and both display variables are removed, so the program sees
    // neither. Otherwise the offscreen platform is forced.
    if (withoutDisplay) {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    if (sandboxOff)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    // HOME and XDG_DATA_HOME are redirected into the temporary folder, and the other two XDG
    // variables are removed, so inherited values cannot point the program at the test user's own
    // folders.
    environment.insert(QStringLiteral("HOME"), homePath());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath() + QStringLiteral("/data"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    // Inserted last, so extraEnvironment overrides anything set or removed above.
    environment.insert(extraEnvironment);
    return startProgram(m_program, arguments, environment, errorFile);
}

Run Installation::run(const QStringList &arguments, const QByteArray &input, const QString &errorFile) const
{
    return runToTheEnd(*start(arguments, errorFile), input);
}

Run runProgramIn(const QString &folder, const QStringList &arguments, const QByteArray &input)
{
    // The copy is made only when it is absent, so later calls in the same folder reuse it.
    const QString program = QDir(folder).filePath(QStringLiteral("zirired"));
    if (!QFileInfo::exists(program) && !QFile::copy(QStringLiteral(ZIRIRED_PATH), program))
        qFatal("cannot copy the program");
    // Unlike Installation::start(), this leaves HOME and the XDG variables as the test has them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    return runToTheEnd(*startProgram(program, arguments, environment, QString()), input);
}

JournalListing listJournal(const Installation &installation, const QStringList &options)
{
    JournalListing listing;
    listing.run = installation.run(QStringList{"--journal", "--json"} + options);
    // A valid listing needs a run that ended of itself, exit code 0 and nothing on standard error;
    // each line must then parse as a JSON object.
    listing.valid = listing.run.finished && listing.run.exitCode == 0 && listing.run.err.isEmpty();
    for (const QString &line : listing.run.outLines()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        listing.valid = listing.valid && error.error == QJsonParseError::NoError && document.isObject();
        // A bad line still adds a row, an empty object, so rows holds one entry per non-empty
        // output line.
        listing.rows.append(document.object());
    }
    return listing;
}
