#pragma once
// The question asked of a user who quits during a send: what quitting does now,
// before the form left (nothing has gone, the send stops) or after (the fax may
// already be at the site, and nobody will know). « Continuer l'envoi » is the
// default, and Esc's.
#include "core/DialogHook.h"

#include <QString>

class FaxSubmission;
class QWidget;

class QuitQuestion {
public:
    enum class Answer { Quit, ContinueSending };

    // Asks until the user answers. Should the form leave while the question is open,
    // its words say so at once.
    static Answer ask(QWidget *parent, FaxSubmission *submission, bool documentLeft);

    // The question, a line break, then what quitting does: what the hook is given.
    static QString text(bool documentLeft);

    static DialogHook<Answer> testHook;
};
