#pragma once
// What the arguments of the command line ask for: read by QCommandLineParser, then
// held to our rules across options (the modes apart, the password never an
// argument, --name only for a document from standard input...).
#include <QString>
#include <QStringList>

#include <optional>

struct CommandLineOptions {
    enum class Mode { Help, Version, Send, Journal, Contacts, ForgetPassword };

    Mode mode = Mode::Send;
    QStringList recipients;  // numbers, or names of the address book
    QStringList documents;  // in order; a lone "-": standard input
    QString documentName = QStringLiteral("document.pdf");  // of a document from standard input
    std::optional<QString> login;  // --send, --forget-password
    std::optional<bool> hideSender;  // unset: the settings file's
    bool passwordFromStandardInput = false;
    bool timings = false;
    bool verbose = false;
    bool fromPrintQueue = false;  // journaled as the print queue's, not the command line's
    int limit = 20;
    bool json = false;  // --journal or --contacts
    std::optional<bool> cover;  // unset: the settings file's
    QString subject;
    QString message;
    QString messageFile;  // read once the send starts
    QString previewPath;  // non-empty: the composed fax goes there, and nowhere else

    bool documentFromStandardInput() const
    {
        return documents.size() == 1 && documents.first() == QLatin1String("-");
    }
};

// The options the arguments make, or the usage error, in French, when they make none.
// A value is never in the usage error: it could be a password typed in the wrong place.
struct ParsedArguments {
    std::optional<CommandLineOptions> options;
    QString usageError;
};

// arguments: those after the program's name.
ParsedArguments parseArguments(const QStringList &arguments);

// Whether the command line declares an option of this name ("--send", "--to"...).
bool isDeclaredOption(const QString &name);
