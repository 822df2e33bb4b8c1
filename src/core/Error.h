#pragma once
// Failures are exceptions carrying a French message meant for the user.
// Never put a secret (password, login address with its query) into one.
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
