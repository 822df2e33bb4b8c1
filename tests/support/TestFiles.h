#pragma once
// Files for tests: reading and writing them whole, a folder's snapshot, documents
// of random bytes, and a full disk stood in for.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/types.h>
#endif

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString &path);

// Replaces the file's content; the calling test fails when it cannot.
void writeAll(const QString &path, const QByteArray &data);

// Bytes of a literal, NUL bytes included (a template: it stays in the header).
template <qsizetype N>
QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

QByteArray withCrLf(QByteArray text);

// The SHA-256 of the file, in lower-case hex, as the site records it.
QByteArray fileSha256(const QString &path);

// Names, kinds, link targets and contents of a folder's entries: a comparison shows
// a changed byte, a replaced link or a stray temporary file.
QStringList folderSnapshot(const QString &folder);

// Writes size random bytes at path and returns their SHA-256, in lower-case hex.
QByteArray writeRandomDocument(const QString &path, int size);

#ifdef Q_OS_UNIX
// The permission bits of the file, 0 when it cannot be examined.
mode_t fileMode(const QString &path);

// While it lives, no file of this process may grow past the limit: a write fails
// half way, as on a full disk, whoever the user is (root included).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isSet() const { return m_ok; }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

// Permission bits stop nothing for root: the running test function and row are run
// again by this very binary as the user nobody, and their result is this one's.
void runAsNobody(const QProcessEnvironment &extra = QProcessEnvironment());
#endif
