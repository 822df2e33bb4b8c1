#pragma once
// The document of `zirired --send ... -`: standard input copied into a file of the
// name asked, in a private temporary folder (the owner's only, under $TMPDIR), so
// that the submission sends a file like any other. The folder goes with this
// object, however the run ends.
#include "platform/Termination.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QTemporaryDir;

class StandardInputDocument {
public:
    // What copies the input into the file it is given, as TerminationWatcher does:
    // Failed, with the reason in French, when it cannot.
    using CopyInput = std::function<StandardInputCopy(QIODevice &destination, QString *errorString)>;

    StandardInputDocument();
    ~StandardInputDocument();
    StandardInputDocument(const StandardInputDocument &) = delete;
    StandardInputDocument &operator=(const StandardInputDocument &) = delete;

    // Makes the folder and the file, and has copyInput fill it. Once only.
    StandardInputCopy receive(const QString &name, const CopyInput &copyInput);

    // The copy's path, once received whole.
    QString filePath() const { return m_filePath; }
    // Why the copy failed, in French.
    QString errorString() const { return m_errorString; }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_filePath;
    QString m_errorString;
};
