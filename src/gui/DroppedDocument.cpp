/*
 * Turns dropped or typed file addresses into local paths. localFileOf is the shared step: a URL
 * naming a local file, with a "localhost" host cleared, becomes its path. droppedDocument and
 * droppedDocuments read a drop's data, URLs first and then one line of text. DocumentDropTarget
 * filters the drag events of the widgets it watches through take(). It accepts on enter and move
 * so the drag may go on, and hands the paths to the taker only on the drop itself. Widgets watched
 * with textToo false are kept in m_urlsOnly, so their text drops reach the widget.
 */
#include "gui/DroppedDocument.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

QString localFileOf(const QUrl &url)
{
    // A URL of another scheme, or one that is not a local file, gives an empty string, which every
    // caller reads as no document.
    if (!url.isLocalFile())
        return QString();
    QUrl local = url;
    // file://localhost/… is this machine's; any other host would read as a share.
    if (local.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        local.setHost(QString());
    return local.toLocalFile();
}

} // namespace

QString localDocumentPath(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    // Only text that begins with "file:" after trimming, in any case, is parsed; any other text
    // comes back untouched, surrounding spaces and all.
    if (!trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return typed;
    const QString local = localFileOf(QUrl(trimmed));
    return local.isEmpty() ? typed : QDir::toNativeSeparators(local);
}

QString droppedDocument(const QMimeData &data, bool textToo)
{
    // Once a drop has URLs its text is never read, even when none of them is local; the first
    // local URL wins and the rest are ignored.
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (const QString local = localFileOf(url); !local.isEmpty())
                return QDir::toNativeSeparators(local);
        }
        return QString();
    }
    if (!textToo || !data.hasText())
        return QString();
    // One line: a piece of a letter dropped here is no document.
    const QString text = data.text().trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')))
        return QString();
    const QString path = localDocumentPath(text);
    // Text that no file: address turned into a path counts only when it is absolute:
    // "/home/u/a.pdf" is taken, while "a.pdf" or a sentence is refused.
    if (path == text && !QDir::isAbsolutePath(QDir::fromNativeSeparators(text)))
        return QString();
    return QDir::toNativeSeparators(path);
}

QStringList droppedDocuments(const QMimeData &data, bool textToo)
{
    // Without URLs the list is droppedDocument's single path or nothing; with URLs each local one
    // is kept in the drop's order and the others are skipped.
    if (!data.hasUrls()) {
        const QString one = droppedDocument(data, textToo);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    QStringList documents;
    for (const QUrl &url : data.urls()) {
        if (const QString local = localFileOf(url); !local.isEmpty())
            documents.append(QDir::toNativeSeparators(local));
    }
    return documents;
}

DocumentDropTarget::DocumentDropTarget(QObject *parent, Taker taker) : QObject(parent), m_taker(std::move(taker)) {}

void DocumentDropTarget::watch(QWidget *widget, bool textToo)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
    // Recorded so that eventFilter passes textToo false for this widget and lets its text drops
    // through.
    if (!textToo)
        m_urlsOnly.append(widget);
}

bool DocumentDropTarget::take(QDropEvent *event, bool textToo)
{
    const QMimeData *data = event->mimeData();
    // A drag event without mime data carries nothing, like one whose data holds no document.
    const QStringList paths = data ? droppedDocuments(*data, textToo) : QStringList();
    if (paths.isEmpty())
        return false;
    // Taken as a copy: a move would have the source remove the file.
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    // Accepting on DragEnter and DragMove keeps the drag alive up to the drop; the taker runs only
    // on Drop, so hovering hands over nothing.
    event->accept();
    if (event->type() == QEvent::Drop)
        m_taker(paths);
    return true;
}

bool DocumentDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // A refused drag goes on to the base eventFilter, so the widget's own drag and drop
        // handling still sees it.
        if (take(static_cast<QDropEvent *>(event), !m_urlsOnly.contains(watched)))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
