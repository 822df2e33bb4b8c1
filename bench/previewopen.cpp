// Measures « Aperçu… » on a 100-page PDF, for a person at the window.
//
//   previewopen RUNS [PAGES] : writes a PDF of PAGES pages (default 100), puts it in the
//                              main window's document field and RUNS times presses
//                              « Aperçu… », waiting for the first page's text to show in
//                              the preview's view; the preview is closed between runs.
//
// Results go to stdout, one line each, in milliseconds: per run "preview-ms X" (the
// click to the first page painted with its text), then "pages N" (the preview's count).
#include "browser/BrowserHost.h"
#include "gui/Application.h"
#include "gui/InformationBox.h"
#include "gui/MainWindow.h"
#include "gui/PreviewWindow.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *why)
{
    std::fprintf(stderr, "previewopen: %s\n", why);
    std::exit(2);
}

void writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(40);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(80, 200), QStringLiteral("Page %1 sur %2").arg(page).arg(pages));
        for (int line = 0; line < 40; ++line)
            painter.drawLine(QPointF(60, 260 + line * 12), QPointF(520, 260 + line * 12));
    }
}

// The view shows a page with its text: dark pixels on it.
bool showsText(QPdfView *view)
{
    const QImage shown = view->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); y += 2) {
        for (int x = 0; x < shown.width(); x += 2)
            dark += qGray(shown.pixel(x, y)) < 64;
    }
    return dark > 50;
}

} // namespace

int main(int argc, char *argv[])
{
    BrowserHost::prepareApplication();  // as the program's main() does
    ZiriredApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int runs = args.value(0).toInt();
    const int pages = args.size() > 1 ? args.at(1).toInt() : 100;
    if (runs <= 0 || pages <= 0) {
        std::fprintf(stderr, "usage: previewopen RUNS [PAGES]\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        fail("no temporary folder");
    const QString document = folder.filePath(QStringLiteral("relevé.pdf"));
    writePdf(document, pages);
    InformationBox::testHook.set([](const QString &text) {
        std::fprintf(stderr, "previewopen: box: %s\n", qPrintable(text));
        std::exit(2);
        return QMessageBox::Ok;
    });
    MainWindowOptions options;
    options.programPath = folder.filePath(QStringLiteral("zirired"));
    options.settingsPath = folder.filePath(QStringLiteral("zirired.ini"));
    options.arguments = QStringList{QStringLiteral("zirired")};
    options.registerWithDesktop = false;
    options.outboxPath = folder.filePath(QStringLiteral("outbox"));
    MainWindow window(options);
    window.show();
    window.findChild<QLineEdit *>(QStringLiteral("documentEdit"))->setText(document);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("previewButton"));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    int shownPages = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        button->click();
        QPointer<PreviewWindow> preview = window.findChild<PreviewWindow *>();
        if (!preview)
            fail("no preview");
        bool shown = false;
        while (clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (preview->isVisible() && showsText(preview->view())) {
                shown = true;
                break;
            }
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!shown)
            fail("the first page never showed");
        std::printf("preview-ms %.1f\n", ms);
        std::fflush(stdout);
        shownPages = preview->pageCount();
        preview->close();
        for (int i = 0; i < 10 && preview; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("pages %d\n", shownPages);
    return 0;
}
