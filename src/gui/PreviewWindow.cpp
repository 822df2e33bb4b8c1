/*
 * Shows a fax PDF one page at a time, fitted to the window, with a page label beneath it, or, for
 * a document that cannot be converted, a notice with its name, size and reason. The window holds
 * the temporary folder of the PDF and deletes itself on close. An event filter on the view and its
 * viewport turns Page Up, Page Down, Home and End into page jumps, and Esc closes the window.
 */
#include "gui/PreviewWindow.h"

#include "fax/FaxSubmission.h"
#include "gui/SendProgress.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

const QString Title = QStringLiteral("Aperçu du fax");
// About an A4 page at a reading size, inside a small screen.
constexpr QSize PreferredSize(560, 760);

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("previewWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Title);
    // Capped at nine tenths of the available area of the parent's screen, else the primary one: an
    // available 1366 x 700 gives 1229 x 630, so 560 x 630.
    QSize size = PreferredSize;
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

PreviewWindow::PreviewWindow(const QString &path, std::unique_ptr<QTemporaryDir> folder, QWidget *parent)
    : PreviewWindow(parent)
{
    m_folder = std::move(folder);
    m_document = new QPdfDocument(this);
    m_document->load(path);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("previewView"));
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::SinglePage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setAccessibleName(Title);
    // The view scrolls with these keys itself: here they turn the pages.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("previewPageLabel"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_pageLabel);
    // A failed load leaves the count at 0, so the title names no pages and the label stays empty.
    const int pages = pageCount();
    if (pages > 0)
        setWindowTitle(QStringLiteral("%1 — %2").arg(Title, FaxSubmission::pagesText(pages)));
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &PreviewWindow::showPage);
    showPage();
    m_view->setFocus(Qt::OtherFocusReason);
}

PreviewWindow *PreviewWindow::unconvertible(const QString &document, const QString &why, QWidget *parent)
{
    auto *window = new PreviewWindow(parent);
    const QFileInfo file(document);
    window->m_notice = new QLabel(
        QStringLiteral("%1 (%2)\n%3").arg(file.fileName(), SendProgress::sizeText(file.size()), why), window);
    window->m_notice->setObjectName(QStringLiteral("previewNotice"));
    window->m_notice->setAlignment(Qt::AlignCenter);
    window->m_notice->setWordWrap(true);
    // It has the keyboard, so that a screen reader reads it at once and Esc closes.
    window->m_notice->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    window->m_notice->setFocusPolicy(Qt::StrongFocus);
    window->m_notice->setAccessibleName(window->m_notice->text());
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(window->m_notice);
    // The notice keeps the width and takes a third of the height the delegated constructor set.
    window->resize(window->width(), window->height() / 3);
    window->m_notice->setFocus(Qt::OtherFocusReason);
    return window;
}

PreviewWindow::~PreviewWindow()
{
    // The view lets go of the file before its folder goes.
    delete m_view;
    // Deleted in the body, so both go before the m_folder member is destroyed; left to the QWidget
    // destructor, they would outlive it.
    delete m_document;
}

int PreviewWindow::pageCount() const
{
    // A document that is not Ready, or none at all in the notice window, counts as zero pages, and
    // goToPage and showPage then do nothing to the view.
    return m_document && m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

int PreviewWindow::currentPage() const
{
    return m_view ? m_view->pageNavigator()->currentPage() : 0;
}

void PreviewWindow::goToPage(int page)
{
    const int pages = pageCount();
    if (pages == 0)
        return;
    // Clamped to 0 .. pages - 1, so Page Down on the last page stays there: with 3 pages, page 3
    // becomes 2. The zoom is kept.
    m_view->pageNavigator()->jump(std::clamp(page, 0, pages - 1), QPointF(), m_view->zoomFactor());
}

QString PreviewWindow::folder() const
{
    return m_folder ? m_folder->path() : QString();
}

QString PreviewWindow::notice() const
{
    return m_notice ? m_notice->text() : QString();
}

QString PreviewWindow::pageText(int page, int count)
{
    // Pages count from 0 inside and from 1 on screen: page 0 of 3 reads "Page 1 sur 3".
    return QStringLiteral("Page %1 sur %2").arg(page + 1).arg(count);
}

void PreviewWindow::showPage()
{
    const int pages = pageCount();
    const QString text = pages > 0 ? pageText(currentPage(), pages) : QString();
    m_pageLabel->setText(text);
    // Heard with the view's name as the page turns.
    m_view->setAccessibleDescription(text);
}

bool PreviewWindow::turnPage(int key)
{
    switch (key) {
    case Qt::Key_PageDown:
        goToPage(currentPage() + 1);
        return true;
    case Qt::Key_PageUp:
        goToPage(currentPage() - 1);
        return true;
    case Qt::Key_Home:
        goToPage(0);
        return true;
    case Qt::Key_End:
        // With no pages this asks for page -1, which goToPage ignores.
        goToPage(pageCount() - 1);
        return true;
    default:
        return false;
    }
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only unmodified keys turn pages; a key turned into a jump is consumed before the view
        // can scroll with it.
        if (key->modifiers() == Qt::NoModifier && turnPage(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // With WA_DeleteOnClose set, this close also deletes the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
