#pragma once
// A copy of the program in a temporary folder of its own, beside its settings file
// (and so beside its journal, zirired-journal.sqlite), run as a process of its own;
// its settings, and its journal as it lists it.
#include "core/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// The settings file's line of a stored password.
inline QString storedPassword(const QString &password)
{
    return QStringLiteral("Password=\"%1\"").arg(scramblePassword(password));
}

// A settings file for the site; connection holds the lines of [Connection].
inline QByteArray settingsText(const QString &site, double waitSeconds, const QStringList &connection = {})
{
    QString text = QStringLiteral("[Site]\nAddress=%1\nWaitSeconds=%2\n").arg(site).arg(waitSeconds);
    if (!connection.isEmpty())
        text += QStringLiteral("[Connection]\n") + connection.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text.toUtf8();
}

struct Run {
    bool finished = false;  // ended of itself, within the limit
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;

    QStringList errLines() const
    {
        QStringList lines = err.split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }
    QStringList outLines() const
    {
        QStringList lines = out.split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }
    QString describe() const { return QStringLiteral("exit %1, stderr:\n%2").arg(exitCode).arg(err); }
};

// The program while it runs: what it wrote on standard error so far can be waited for.
class RunningProgram {
public:
    explicit RunningProgram(std::unique_ptr<QProcess> process) : m_process(std::move(process))
    {
        m_clock.start();
    }

    QProcess &process() { return *m_process; }
    qint64 processId() const { return m_process->processId(); }

    void write(const QByteArray &input) { m_process->write(input); }
    void closeInput() { m_process->closeWriteChannel(); }

    // Until standard error holds text, the program ends, or limitMs pass; true when the
    // text came.
    bool waitForError(const QString &text, int limitMs = 60000)
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        const auto check = [&] {
            m_err += m_process->readAllStandardError();
            if (QString::fromUtf8(m_err).contains(text) || m_process->state() == QProcess::NotRunning)
                loop.quit();
        };
        QObject::connect(m_process.get(), &QProcess::readyReadStandardError, &loop, check);
        QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        check();
        if (!QString::fromUtf8(m_err).contains(text) && m_process->state() != QProcess::NotRunning)
            loop.exec();
        m_err += m_process->readAllStandardError();
        return QString::fromUtf8(m_err).contains(text);
    }

    // Waits for the end, and kills the program when it has not come within limitMs.
    Run finish(int limitMs = 120000)
    {
        QEventLoop loop;
        QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(m_process.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        while (m_process->state() != QProcess::NotRunning && limit.isActive())
            loop.exec();

        Run run;
        run.ms = m_clock.elapsed();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        } else {
            run.finished = m_process->error() != QProcess::FailedToStart
                && m_process->exitStatus() == QProcess::NormalExit;
        }
        run.exitCode = m_process->exitCode();
        run.out = QString::fromUtf8(m_process->readAllStandardOutput());
        run.err = QString::fromUtf8(m_err + m_process->readAllStandardError());
        return run;
    }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_err;
    QElapsedTimer m_clock;
};

class Installation {
public:
    explicit Installation(const QByteArray &settings)
    {
        m_program = m_dir.filePath(QStringLiteral("zirired"));
        if (!QFile::copy(QStringLiteral(ZIRIRED_PATH), m_program))
            qFatal("cannot copy the program");
        QFile ini(settingsPath());
        if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
            qFatal("cannot write the settings file");
        QDir().mkpath(homePath());
    }

    QString folder() const { return m_dir.path(); }
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("zirired.ini")); }
    QString journalPath() const { return m_dir.filePath(QStringLiteral("zirired-journal.sqlite")); }
    QString homePath() const { return m_dir.filePath(QStringLiteral("home")); }
    QByteArray settings() const
    {
        QFile ini(settingsPath());
        return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray("(unreadable)");
    }

    // Starts the program; its standard input stays open for write() until closeInput().
    // errorFile: where standard error goes instead of being read back.
    std::unique_ptr<RunningProgram> start(const QStringList &arguments, const QString &errorFile = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(m_program);
        process->setArguments(arguments);
        process->setWorkingDirectory(folder());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
        environment.insert(QStringLiteral("HOME"), homePath());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath() + QStringLiteral("/data"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_CACHE_HOME"));
        environment.insert(extraEnvironment);
        process->setProcessEnvironment(environment);
        if (!errorFile.isEmpty())
            process->setStandardErrorFile(errorFile, QIODevice::Append);
        process->start();
        return std::make_unique<RunningProgram>(std::move(process));
    }

    // Runs the program to its end with input on its standard input.
    Run run(const QStringList &arguments, const QByteArray &input = {}, const QString &errorFile = {}) const
    {
        const std::unique_ptr<RunningProgram> program = start(arguments, errorFile);
        program->write(input);
        program->closeInput();
        return program->finish();
    }

    // Runs with no display and no platform named, as from a remote shell.
    bool withoutDisplay = false;
    // The engine's sandbox turned off, as it must be for root.
    bool sandboxOff = true;
    // Set for the program on top of the test's own.
    QProcessEnvironment extraEnvironment;

private:
    QTemporaryDir m_dir;
    QString m_program;
};

// The journal as `zirired --journal --json` lists it, newest first.
struct JournalListing {
    Run run;
    QList<QJsonObject> rows;
    bool valid = false;  // ended with 0, and every line a JSON object
};

inline JournalListing listJournal(const Installation &installation, const QStringList &options = {})
{
    JournalListing listing;
    listing.run = installation.run(QStringList{"--journal", "--json"} + options);
    listing.valid = listing.run.finished && listing.run.exitCode == 0 && listing.run.err.isEmpty();
    for (const QString &line : listing.run.outLines()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        listing.valid = listing.valid && error.error == QJsonParseError::NoError && document.isObject();
        listing.rows.append(document.object());
    }
    return listing;
}
