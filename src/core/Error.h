#pragma once
// The exception of the settings file's reads and writes and of a site address refused,
// carrying a French message meant for the user. The send procedure throws none: its
// failures are values (PageWait, PageCall, FaxOutcome). Never put a secret (password,
// login address with its query) into one.
#include <QString>
#include <stdexcept>

class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};
