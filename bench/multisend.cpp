// Runs the submission of one fax several times in one program, as a send to several
// recipients does: one engine start, then FaxSubmission::run once per recipient.
//
//   multisend SITE DOCUMENT RUNS [--trace]
//
// SITE is the simulated site's address (login 0123456789, password secret). Prints, for
// each run, "run N TOTAL_MS" and "stage N NAME MS" lines (stages between the status lines
// and the page requests seen by the engine); with --trace, every event with its time.
// Exits 1 when a run does not end with the fax sent.
#include "browser/BrowserHost.h"
#include "browser/BrowserPage.h"
#include "core/Error.h"
#include "core/Settings.h"
#include "fax/FaxSubmission.h"
#include "fax/PageDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every event time is measured from this clock, which main starts before anything else, so noted
// times are milliseconds since the program began.
QElapsedTimer g_clock;
// Page timestamps arrive as milliseconds since the epoch; subtracting this puts them on the same
// scale as nowMs().
double g_epochAtStart = 0;  // ms since the epoch when g_clock started
// Set only when the fourth argument is exactly --trace.
bool g_trace = false;

// One noted moment: its time on g_clock and a text whose leading words (status, request,
// documentCompleted, page, qt) are what firstAfter matches on.
struct Event {
    double ms;
    QString what;
};
// Grows across all runs and is never cleared; each run remembers its start index so it reports
// only its own events.
std::vector<Event> g_events;

double nowMs()
{
    return g_clock.nsecsElapsed() / 1e6;
}

// Appends in the order things happen, so events from note() are already in time order; page
// entries added later are not, and are sorted separately.
void note(const QString &what)
{
    g_events.push_back({nowMs(), what});
}

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Notes each request the page makes, its path only (the login's query holds the password).
class RequestNotes : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Produces texts such as "request POST /tel_fax.pl", the exact prefixes main searches for to
    // mark stages.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        note(QStringLiteral("request %1 %2").arg(QString::fromLatin1(info.requestMethod()), info.requestUrl().path()));
    }
};

// Notes where key events go, in Qt.
class KeyNotes : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The target is named by class and by address in hex, so two widgets of the same class can
        // be told apart in the trace.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            note(QStringLiteral("qt %1 to %2 %3").arg(int(event->type())).arg(QLatin1String(watched->metaObject()->className())).arg(quintptr(watched), 0, 16));
        // Returning false leaves every event to reach its target; the filter only watches.
        return false;
    }
};

// The first event at or after from whose text starts with prefix; -1 when none.
double firstAfter(double from, const QString &prefix)
{
    // A linear scan in insertion order: the first match is the earliest one noted since from,
    // because note() appends in time order.
    for (const Event &e : g_events) {
        if (e.ms >= from && e.what.startsWith(prefix))
            return e.ms;
    }
    // stage() treats -1 as "this marker never happened" and skips the stage.
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: multisend SITE DOCUMENT RUNS [--trace]\n");
        return 2;
    }
    const QString site = QString::fromLocal8Bit(argv[1]);
    const QString document = QString::fromLocal8Bit(argv[2]);
    const int runs = std::atoi(argv[3]);
    // --trace is recognised only in the fourth position; --calls is checked separately, as the
    // last argument.
    g_trace = argc > 4 && std::strcmp(argv[4], "--trace") == 0;
    // --calls (last) times bridge round trips after the runs
    g_clock.start();
    g_epochAtStart = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();

    // Called before the QApplication exists, as the program's own startup does.
    BrowserHost::prepareApplication(false);
    QApplication app(argc, argv);
    std::unique_ptr<BrowserHost> host;
    QWebEngineView view;
    // The view is shown so its page behaves as in a real window, but it never appears on screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(41, 41);
    host = std::make_unique<BrowserHost>(&view, nullptr);
    RequestNotes requests;
    // The interceptor sits on the profile, so every request of the page, including each
    // navigation, becomes a "request" event.
    host->page()->profile()->setUrlRequestInterceptor(&requests);
    PageDriver driver(host.get());
    FaxSubmission submission(&driver);
    // The status texts are the French lines the submission posts; "Connecté", "Accès", "Envoi" and
    // "Fax envoyé" are matched below.
    QObject::connect(&submission, &FaxSubmission::statusPosted, [](const StatusLine &line) {
        note(QStringLiteral("status ") + line.text);
    });
    QObject::connect(host.get(), &BrowserHost::documentCompleted, [](const QString &address) {
        note(QStringLiteral("documentCompleted %1").arg(QUrl(address).path()));
    });
    if (g_trace) {
        QWebEnginePage *page = host->page();
        QObject::connect(page, &QWebEnginePage::loadingChanged, [page](const QWebEngineLoadingInfo &info) {
            note(QStringLiteral("loading %1 %2 pid %3").arg(int(info.status())).arg(info.url().path())
                     .arg(page->renderProcessPid()));
        });
        // Each document's own timing, kept in the tab's session storage across the
        // documents, read at the end of each run.
        QWebEngineScript timing;
        timing.setName(QStringLiteral("bench-timing"));
        timing.setInjectionPoint(QWebEngineScript::DocumentCreation);
        timing.setWorldId(QWebEngineScript::MainWorld);
        timing.setSourceCode(QStringLiteral(R"(
            (function () {
                function keep() {
                    var n = performance.getEntriesByType('navigation')[0];
                    if (!n) return;
                    var o = performance.timeOrigin;
                    var list = JSON.parse(sessionStorage.getItem('benchTimings') || '[]');
                    list.push(location.pathname + ' fetch ' + (o + n.fetchStart) + ' responseStart ' + (o + n.responseStart)
                              + ' responseEnd ' + (o + n.responseEnd) + ' domInteractive ' + (o + n.domInteractive)
                              + ' dcl ' + (o + n.domContentLoadedEventEnd) + ' loadEnd ' + (o + n.loadEventEnd));
                    sessionStorage.setItem('benchTimings', JSON.stringify(list));
                }
                window.addEventListener('load', function () { setTimeout(keep, 0); });
                ['keydown', 'keyup', 'click', 'focus', 'blur'].forEach(function (kind) {
                    window.addEventListener(kind, function (e) {
                        var list = JSON.parse(sessionStorage.getItem('benchTimings') || '[]');
                        list.push(location.pathname + ' ' + kind + '-' + (e.target && e.target.tagName) + ' ' + (performance.timeOrigin + performance.now()));
                        sessionStorage.setItem('benchTimings', JSON.stringify(list));
                    }, true);
                });
                var frames = 0;
                function frame() {
                    var list = JSON.parse(sessionStorage.getItem('benchTimings') || '[]');
                    list.push(location.pathname + ' frame' + frames + ' ' + (performance.timeOrigin + performance.now()));
                    sessionStorage.setItem('benchTimings', JSON.stringify(list));
                    if (++frames < 3) requestAnimationFrame(frame);
                }
                requestAnimationFrame(frame);
                window.addEventListener('pagehide', function () {
                    var list = JSON.parse(sessionStorage.getItem('benchTimings') || '[]');
                    list.push(location.pathname + ' pagehide ' + (performance.timeOrigin + performance.now()));
                    sessionStorage.setItem('benchTimings', JSON.stringify(list));
                });
            })();)"));
        page->scripts().insert(timing);
        QObject::connect(host.get(), &BrowserHost::uploadRequested, [] { note(QStringLiteral("uploadRequested")); });
        QObject::connect(host.get(), &BrowserHost::uploadAnswered, [] { note(QStringLiteral("uploadAnswered")); });
    }
    KeyNotes keyNotes;
    if (g_trace)
        app.installEventFilter(&keyNotes);
    view.show();
    note(QStringLiteral("shown"));

    // The login and password match the simulated site described in the usage above; the recipient
    // is reused for every run.
    FaxRequest fax;
    fax.login = QStringLiteral("0123456789");
    fax.password = QStringLiteral("secret");
    fax.recipient = QStringLiteral("0123456789");
    fax.hideSender = true;
    fax.documents = QStringList{document};
    fax.site.address = site;
    fax.site.waitLimitMs = 20000;

    // Becomes 1 if any run fails to send, but the remaining runs still go ahead.
    int status = 0;
    for (int n = 1; n <= runs; ++n) {
        // Index of this run's first event; the trace sort and print start here.
        const size_t first = g_events.size();
        const double start = nowMs();
        note(QStringLiteral("run-start"));
        const FaxOutcome outcome = submission.run(fax);
        const double end = nowMs();
        if (outcome.result != FaxResult::Sent) {
            std::fprintf(stderr, "multisend: run %d did not send: %s\n", n, qPrintable(outcome.message));
            status = 1;
        }
        // Each marker is the first matching event since the run started, or -1.
        const double connected = firstAfter(start, QStringLiteral("status Connecté"));
        const double access = firstAfter(start, QStringLiteral("status Accès"));
        const double sending = firstAfter(start, QStringLiteral("status Envoi"));
        const double post = firstAfter(start, QStringLiteral("request POST /tel_fax.pl"));
        const double sent = firstAfter(start, QStringLiteral("status Fax envoyé"));
        const double loginRequest = firstAfter(start, QStringLiteral("request GET /login/"));
        // Searched from the "Envoi" status, so an earlier GET of the same page is not taken; if
        // that status never came, from is -1 and any GET matches.
        const double formRequest = firstAfter(sending, QStringLiteral("request GET /tel_fax.pl"));
        out(QStringLiteral("run %1 %2").arg(n).arg(end - start, 0, 'f', 1));
        // For example, start 100.0 and connected 350.5 print "stage 1 login 250.5"; a stage with a
        // missing end is left out.
        const auto stage = [&](const char *name, double from, double to) {
            if (from >= 0 && to >= 0)
                out(QStringLiteral("stage %1 %2 %3").arg(n).arg(QLatin1String(name)).arg(to - from, 0, 'f', 1));
        };
        stage("start-to-login-request", start, loginRequest);
        stage("login", start, connected);
        stage("telephone", access, sending);
        // From the send status to the first document completed after the form page was requested.
        stage("form-page", sending, formRequest >= 0 ? firstAfter(formRequest, QStringLiteral("documentCompleted")) : -1);
        stage("form", sending, post);
        stage("result", post, sent);
        if (g_trace) {
            QEventLoop wait;
            QString timings;
            // Reading and removing the list in one script means the next run sees only its own
            // entries.
            host->page()->runJavaScript(QStringLiteral("var t = sessionStorage.getItem('benchTimings'); sessionStorage.removeItem('benchTimings'); t"),
                                        QWebEngineScript::MainWorld, [&](const QVariant &v) {
                                            timings = v.toString();
                                            wait.quit();
                                        });
            // A nested loop blocks until the script's callback delivers the list.
            wait.exec();
            const QJsonArray list = QJsonDocument::fromJson(timings.toUtf8()).array();
            for (const QJsonValue &entry : list) {
                const QStringList parts = entry.toString().split(QLatin1Char(' '));
                // parts[0] is the path, then label and value pairs. With g_epochAtStart E,
                // "/tel_fax.pl fetch X" becomes the event "page /tel_fax.pl fetch" at X − E ms.
                for (int i = 1; i + 1 < parts.size(); i += 2)
                    g_events.push_back({parts[i + 1].toDouble() - g_epochAtStart, QStringLiteral("page %1 %2").arg(parts[0], parts[i])});
            }
            // Only this run's slice is sorted; stable_sort keeps events with equal times in the
            // order they were noted.
            std::stable_sort(g_events.begin() + first, g_events.end(),
                             [](const Event &a, const Event &b) { return a.ms < b.ms; });
            for (size_t i = first; i < g_events.size(); ++i)
                out(QStringLiteral("  %1 %2").arg(g_events[i].ms - start, 7, 'f', 1).arg(g_events[i].what));
        }
    }
    // Checked as the last argument, so it combines with --trace ("--trace --calls") or replaces
    // it.
    if (argc > 4 && std::strcmp(argv[argc - 1], "--calls") == 0) {
        // Round trips on the page where the last run ended.
        for (int k = 0; k < 3; ++k) {
            QElapsedTimer t;
            t.start();
            constexpr int Calls = 50;
            for (int i = 0; i < Calls; ++i)
                driver.findElement(QStringLiteral("A"), QStringLiteral("HREF"), 1, QStringLiteral("sommaire=telephone"));
            // Average milliseconds per findElement call over the 50 calls.
            const double find = t.nsecsElapsed() / 1e6 / Calls;
            t.restart();
            for (int i = 0; i < Calls; ++i)
                host->call(QStringLiteral("chooserIsFor"), QJsonArray{0});
            const double trivial = t.nsecsElapsed() / 1e6 / Calls;
            t.restart();
            for (int i = 0; i < Calls; ++i) {
                QEventLoop wait;
                // Runs a constant script with no bridge involved, giving a baseline for a single
                // round trip to the page.
                host->page()->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
                                            [&](const QVariant &) { wait.quit(); });
                wait.exec();
            }
            const double bare = t.nsecsElapsed() / 1e6 / Calls;
            out(QStringLiteral("calls findElement %1 ms, chooserIsFor %2 ms, bare runJavaScript %3 ms")
                    .arg(find, 0, 'f', 3).arg(trivial, 0, 'f', 3).arg(bare, 0, 'f', 3));
        }
    }
    // 1 when any run did not end with the fax sent, otherwise 0.
    return status;
}
