#pragma once
// A document given by its address rather than its path: dropped on the window from a
// file manager or a file dialog (a list of URLs, or plain text), or pasted in the
// document field as a file:// address. Both come down to a local path.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

// The path that typed stands for: a file:// address as its local file, anything else
// as it is (the checks before a send say what is wrong with it).
QString localDocumentPath(const QString &typed);

// The local file that a drop carries, or an empty string: the first local file of
// its URLs; without URLs, its text when that is one absolute path or file:// address.
// With textToo false, URLs only: a field that takes text keeps its text drops.
QString droppedDocument(const QMimeData &data, bool textToo = true);
// Every local file a drop carries, in its order: the documents of one fax. Without
// URLs, the one that droppedDocument() takes, if any.
QStringList droppedDocuments(const QMimeData &data, bool textToo = true);

// Takes on widget the drops that carry documents, and hands over their paths, in
// order; the widget's other drops go on as before.
class DocumentDropTarget : public QObject {
public:
    using Taker = std::function<void(const QStringList &paths)>;
    DocumentDropTarget(QObject *parent, Taker taker);

    // widget accepts drops from now on; textToo as for droppedDocument().
    void watch(QWidget *widget, bool textToo);
    // A drag entering, moving or dropped anywhere: true when it carries a document,
    // which is then taken as a copy (handed over once dropped).
    bool take(QDropEvent *event, bool textToo);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Taker m_taker;
    QList<QObject *> m_urlsOnly;
};
