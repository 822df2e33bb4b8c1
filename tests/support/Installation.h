#pragma once
// A copy of the program in a temporary folder of its own, beside its settings file
// (and so beside its journal, zirired-journal.sqlite), run as a process of its own;
// its settings, and its journal as it lists it.
#include "SettingsText.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct Run {
    bool finished = false;  // ended of itself, within the limit
    int exitCode = -1;
    QString out;
    QString err;
    qint64 ms = 0;

    QStringList errLines() const;
    QStringList outLines() const;
    QString describe() const { return QStringLiteral("exit %1, stderr:\n%2").arg(exitCode).arg(err); }
};

// The program while it runs: what it wrote on standard error so far can be waited for.
class RunningProgram {
public:
    explicit RunningProgram(std::unique_ptr<QProcess> process);

    QProcess &process() { return *m_process; }
    qint64 processId() const { return m_process->processId(); }

    void write(const QByteArray &input) { m_process->write(input); }
    void closeInput() { m_process->closeWriteChannel(); }

    // Until standard error holds text, the program ends, or limitMs pass; true when the
    // text came.
    bool waitForError(const QString &text, int limitMs = 60000);

    // Waits for the end, and kills the program when it has not come within limitMs.
    Run finish(int limitMs = 120000);

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_err;
    QElapsedTimer m_clock;
};

class Installation {
public:
    explicit Installation(const QByteArray &settings);

    QString folder() const { return m_dir.path(); }
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("zirired.ini")); }
    QString journalPath() const { return m_dir.filePath(QStringLiteral("zirired-journal.sqlite")); }
    QString homePath() const { return m_dir.filePath(QStringLiteral("home")); }
    QByteArray settings() const;

    // A new document of size random bytes in the program's folder; its path.
    QString newDocument(int size, const QString &name = QStringLiteral("doc.pdf")) const;

    // Starts the program; its standard input stays open for write() until closeInput().
    // errorFile: where standard error goes instead of being read back.
    std::unique_ptr<RunningProgram> start(const QStringList &arguments, const QString &errorFile = {}) const;

    // Runs the program to its end with input on its standard input.
    Run run(const QStringList &arguments, const QByteArray &input = {}, const QString &errorFile = {}) const;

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

// Runs a copy of the program in folder (put there the first time) to its end, with
// input on its standard input, so that it takes the settings file and the journal
// beside it: those of a WindowFixture's window, say. The test's own environment, on
// the offscreen platform and with the engine's sandbox off.
Run runProgramIn(const QString &folder, const QStringList &arguments, const QByteArray &input = {});

// The journal as `zirired --journal --json` lists it, newest first.
struct JournalListing {
    Run run;
    QList<QJsonObject> rows;
    bool valid = false;  // ended with 0, and every line a JSON object
};

JournalListing listJournal(const Installation &installation, const QStringList &options = {});
