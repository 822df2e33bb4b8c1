#pragma once
// The test hook of a dialog: while a handler is set, the dialog is not shown; the
// handler gets what the dialog would have shown and gives the user's answer.
// Each dialog of the program has one, so a test answers every modal dialog itself.
#include <QString>
#include <functional>
#include <optional>
#include <utility>

template <typename Answer>
class DialogHook {
public:
    using Handler = std::function<Answer(const QString &shown)>;

    void set(Handler handler) { m_handler = std::move(handler); }
    void clear() { m_handler = nullptr; }

    // The handler's answer, or nothing when the dialog must be shown for real.
    std::optional<Answer> answer(const QString &shown) const
    {
        if (!m_handler)
            return std::nullopt;
        return m_handler(shown);
    }

private:
    Handler m_handler;
};
