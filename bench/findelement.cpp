// Measures the page driver inside the real window and engine, for bench/run.
//
//   findelement findelement SIZE... : time PageDriver::findElement on pages of SIZE elements,
//                                     the only match being the last element, then
//                                     half-way through the largest page
//   findelement idle-wait SECONDS RUNS : CPU of this process and its engine helpers
//                                     over PageDriver::waitForPage for a page that never comes
//   findelement startup             : GUI path, exec to window shown to engine ready
//
// Results go to stdout, one line each; times are CLOCK_MONOTONIC nanoseconds
// ("t-<event> NS") or milliseconds, so the caller can relate them to its own clock.
#include "browser/BrowserHost.h"
#include "gui/Application.h"
#include "gui/InformationBox.h"
#include "fax/PageDriver.h"
#include "gui/MainWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "findelement: %s\n", qPrintable(why));
    std::fflush(stderr);
    _exit(1);
}

// Runs the event loop until done() holds or the limit passes.
bool spinUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// User+system CPU of this process and every descendant (the engine's helpers), in ms.
double treeCpuMs()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    QMap<int, int> parentOf;
    QMap<int, double> cpuOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        parentOf[pid] = fields.at(1).toInt();
        cpuOf[pid] = (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / ticks;
    }
    const int self = int(getpid());
    double total = 0;
    for (auto it = cpuOf.cbegin(); it != cpuOf.cend(); ++it) {
        for (int pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid == self) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

class Bench {
public:
    explicit Bench(double waitSeconds, bool registerWithDesktop = false)
    {
        if (!m_dir.isValid())
            fail(QStringLiteral("no temporary folder"));
        const QString program = m_dir.filePath(QStringLiteral("zirired"));
        const QString settings = program + QStringLiteral(".ini");
        QFile ini(settings);
        if (!ini.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + settings);
        ini.write(QStringLiteral("[Site]\nAddress=http://127.0.0.1:9\nWaitSeconds=%1\n")
                      .arg(waitSeconds)
                      .toUtf8());
        ini.close();
        InformationBox::testHook.set([](const QString &text) -> QMessageBox::StandardButton {
            fail(QStringLiteral("message box: ") + text);
            return QMessageBox::Ok;
        });
        form = std::make_unique<MainWindow>(MainWindow::Options{
            program, settings, {QStringLiteral("zirired")}, registerWithDesktop});
        form->pageDriver()->setWaitLimitMs(int(waitSeconds * 1000));
    }

    ~Bench()
    {
        form.reset();
        InformationBox::testHook.clear();
    }

    QString folder() const { return m_dir.path(); }

    // Loads a file and waits until its document has completed.
    void load(const QString &path)
    {
        const QUrl url = QUrl::fromLocalFile(path);
        bool completed = false;
        const auto connection = QObject::connect(form->browser(), &BrowserHost::documentCompleted,
                                                 [&](const QString &address) {
                                                     if (QUrl(address) == url)
                                                         completed = true;
                                                 });
        form->browser()->view()->load(url);
        const bool ok = spinUntil([&] { return completed; }, 120000);
        QObject::disconnect(connection);
        if (!ok)
            fail(QStringLiteral("page not completed: ") + path);
    }

    int elementCount()
    {
        QVariant count;
        bool done = false;
        form->browser()->page()->runJavaScript(QStringLiteral("document.getElementsByTagName('*').length"),
                                               QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
                                                   count = value;
                                                   done = true;
                                               });
        if (!spinUntil([&] { return done; }, 120000))
            fail(QStringLiteral("the page never counted its elements"));
        return count.toInt();
    }

    // Returns once the page's process has run a script: after a load it still lays the
    // page out, and that would be timed as part of the first call.
    void settle()
    {
        const auto run = [this](const QString &script) {
            bool done = false;
            form->browser()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                                      [&](const QVariant &) { done = true; });
            if (!spinUntil([&] { return done; }, 120000))
                fail(QStringLiteral("the page never ran a script"));
        };
        run(QStringLiteral("document.documentElement.offsetHeight"));  // lays the page out now
        spinFor(1500);  // and lets it paint
        run(QStringLiteral("0"));
    }

    std::unique_ptr<MainWindow> form;

private:
    QTemporaryDir m_dir;
};

// Elements html, head, meta and body, then anchors; the only match is the element at
// matchAt (counted as the page's operations count, from 0), or the last one when -1.
QString pageOf(int elements, int matchAt = -1)
{
    if (matchAt < 0)
        matchAt = elements - 1;
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n");
    html.reserve(elements * 48 + 200);
    for (int i = 4; i < elements; ++i) {
        if (i == matchAt)
            html += QStringLiteral("<a href=\"/console.pl?sommaire=telephone\">T</a>\n");
        else
            html += QStringLiteral("<a href=\"/console.pl?sommaire=rubrique%1\">x</a>\n").arg(i);
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

int findElement(MainWindow &form)
{
    return form.pageDriver()->findElement(QStringLiteral("A"), QStringLiteral("HREF"), 1,
                              QStringLiteral("sommaire=telephone"));
}

QString joined(const QList<double> &values)
{
    QStringList parts;
    for (double v : values)
        parts.append(QString::number(v, 'f', 3));
    return parts.join(QLatin1Char(' '));
}

// Times PageDriver::findElement on one page: the first call after each of several loads, then
// repeated calls on the same document. Prints "<name>-first SIZE ms..." and "<name>-repeated".
void timePage(Bench &bench, const QString &name, int size, int matchAt)
{
    const QString path = bench.folder() + QStringLiteral("/%1-%2.html").arg(name).arg(size);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + path);
    file.write(pageOf(size, matchAt).toUtf8());
    file.close();
    const int expected = matchAt < 0 ? size - 1 : matchAt;

    const int loads = 5;
    const int calls = size >= 100000 ? 20 : size >= 10000 ? 50 : 200;
    QList<double> first;
    QList<double> repeated;
    for (int l = 0; l < loads; ++l) {
        bench.load(path);
        bench.settle();
        QElapsedTimer clock;
        clock.start();
        const int index = findElement(*bench.form);
        first.append(clock.nsecsElapsed() / 1e6);
        if (index != expected)
            fail(QStringLiteral("match found at %1, not %2").arg(index).arg(expected));
        // Checked after the timed call: counting the elements warms the engine's caches.
        const int count = bench.elementCount();
        if (count != size)
            fail(QStringLiteral("page holds %1 elements, not %2").arg(count).arg(size));
    }
    for (int c = 0; c < calls; ++c) {
        QElapsedTimer clock;
        clock.start();
        const int index = findElement(*bench.form);
        repeated.append(clock.nsecsElapsed() / 1e6);
        if (index != expected)
            fail(QStringLiteral("match found at %1").arg(index));
    }
    out(QStringLiteral("%1-first %2 %3").arg(name).arg(size).arg(joined(first)));
    out(QStringLiteral("%1-repeated %2 %3").arg(name).arg(size).arg(joined(repeated)));
}

int runFindElement(const QStringList &sizes)
{
    Bench bench(60);
    bench.form->show();
    int largest = 0;
    for (const QString &sizeText : sizes) {
        const int size = sizeText.toInt();
        if (size < 10)
            fail(QStringLiteral("size too small: ") + sizeText);
        largest = std::max(largest, size);
        timePage(bench, QStringLiteral("last"), size, -1);
    }
    // A match half-way is as far as can be from both ends of the document.
    timePage(bench, QStringLiteral("middle"), largest, largest / 2);
    return 0;
}

int runIdleWait(double seconds, int runs)
{
    Bench bench(seconds);
    bench.form->show();
    const QString path = bench.folder() + QStringLiteral("/console.html");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + path);
    file.write(pageOf(50).toUtf8());
    file.close();
    bench.load(path);
    // The next page is asked of a site that takes the connection and never answers:
    // its load stays under way, so each wait runs to its time limit.
    QTcpServer silentSite;
    if (!silentSite.listen(QHostAddress::LocalHost))
        fail(QStringLiteral("no port for the silent site"));
    QList<QTcpSocket *> held;
    QObject::connect(&silentSite, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silentSite.nextPendingConnection())
            held.append(socket);
    });
    bench.form->browser()->navigate(
        QUrl(QStringLiteral("http://127.0.0.1:%1/never.pl").arg(silentSite.serverPort())));
    for (int r = 0; r < runs; ++r) {
        spinFor(500);  // let the load's own work end first
        const double cpuBefore = treeCpuMs();
        QElapsedTimer clock;
        clock.start();
        const bool timedOut =
            bench.form->pageDriver()->waitForPage(QStringLiteral("never.pl")).end == PageWait::End::TimedOut;
        const double wallMs = clock.nsecsElapsed() / 1e6;
        const double cpuMs = treeCpuMs() - cpuBefore;
        if (!timedOut)
            fail(QStringLiteral("the wait ended without its time-out"));
        out(QStringLiteral("idle-wait %1 %2").arg(wallMs, 0, 'f', 1).arg(cpuMs, 0, 'f', 1));
    }
    return 0;
}

int runStartup(qint64 mainNs)
{
    out(QStringLiteral("t-main %1").arg(mainNs));
    Bench bench(60, true);
    out(QStringLiteral("t-window-created %1").arg(nowNs()));

    // Shown: the window's first paint.
    struct FirstPaint : QObject {
        qint64 at = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && at == 0)
                at = nowNs();
            return false;
        }
    } firstPaint;
    bench.form->installEventFilter(&firstPaint);
    bench.form->show();
    if (!spinUntil([&] { return firstPaint.at != 0; }, 30000))
        fail(QStringLiteral("the window was never painted"));
    bench.form->removeEventFilter(&firstPaint);
    out(QStringLiteral("t-window-shown %1").arg(firstPaint.at));

    // Engine ready: a page loaded and answering the bridge.
    bool finished = false;
    QWebEnginePage *page = bench.form->browser()->page();
    const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished,
                                             [&](bool ok) { finished = finished || ok; });
    page->load(QUrl(QStringLiteral("about:blank")));
    if (!spinUntil([&] { return finished; }, 60000))
        fail(QStringLiteral("about:blank never loaded"));
    QObject::disconnect(connection);
    out(QStringLiteral("t-blank-loaded %1").arg(nowNs()));
    bool answered = false;
    for (int attempt = 0; attempt < 200 && !answered; ++attempt) {
        answered = bench.form->browser()
                       ->call(QStringLiteral("findElement"),
                              QJsonArray{QStringLiteral("A"), QStringLiteral("HREF"), 1, QStringLiteral("none")})
                       .ok();
        if (!answered)
            spinFor(5);  // the bridge is injected as the document is created
    }
    if (!answered)
        fail(QStringLiteral("the bridge never answered"));
    out(QStringLiteral("t-engine-ready %1").arg(nowNs()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 mainNs = nowNs();
    BrowserHost::prepareApplication();  // as the program's main() does
    ZiriredApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("findelement") && args.size() > 1)
        return runFindElement(args.mid(1));
    if (mode == QLatin1String("idle-wait") && args.size() == 3)
        return runIdleWait(args.at(1).toDouble(), args.at(2).toInt());
    if (mode == QLatin1String("startup"))
        return runStartup(mainNs);
    std::fprintf(stderr,
                 "usage: findelement findelement SIZE... | idle-wait SECONDS RUNS | startup\n");
    return 2;
}
