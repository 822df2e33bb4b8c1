// A send the user can follow and stop: the question when quitting during a send, the
// upload's line that counts the seconds, « Annuler l'envoi » in place of Send, the
// fields held during a run, and error boxes that break their lines between words
// only. What became of the fax is checked where it is kept: the log, the journal and
// the site's records.
#include "support/ExpectedTexts.h"
#include "support/SimServer.h"
#include "support/TestAccount.h"
#include "support/TestFiles.h"
#include "support/WindowFixture.h"
#include "browser/BrowserHost.h"
#include "core/FaxResult.h"
#include "fax/FaxSubmission.h"
#include "gui/QuitQuestion.h"
#include "gui/SendProgress.h"
#include "journal/Journal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

using namespace Expected;

// Slow enough that the upload lasts a few seconds, and the run is under way meanwhile.
constexpr int UploadRate = 100 * 1000;
// With the upload rate below, this size makes the upload last long enough that the run can still
// be reached while the document is on its way.
constexpr int SlowDocumentSize = 300 * 1000;
// Options for SimServer that throttle the upload to UploadRate; tests that need time to act during
// a run start the site with these.
const QStringList SlowSite{QStringLiteral("--upload-rate"), QString::number(UploadRate)};
// The expected length of a slow upload in milliseconds: 300 000 × 1000 / 100 000 = 3000 ms. The
// product 300 000 000 still fits in an int.
constexpr int UploadMs = SlowDocumentSize * 1000 / UploadRate;

// Unicode WORD JOINER (U+2060) and NO-BREAK SPACE (U+00A0). The error box may use them to hold
// words together; errorBoxBreaksBetweenWords strips them before comparing the box with the log.
constexpr QChar WordJoiner(0x2060);
constexpr QChar NoBreakSpace(0x00A0);

// The two points in a run at which at() fires its callback; they select between the uploadAnswered
// and submissionLeft signals.
enum class Moment {
    BeforeLeft,  // the document attached, the form not sent yet
    AfterLeft,   // a second into the upload
};

// Calls then once at the moment, during the window's run.
void at(Moment moment, WindowFixture &window, std::function<void()> then)
{
    // The flag is shared by every copy of the lambda, so then runs at most once even if the signal
    // fires several times.
    auto fired = std::make_shared<bool>(false);
    auto once = [then, fired] {
        if (!std::exchange(*fired, true))
            then();
    };
    // BeforeLeft hangs on BrowserHost::uploadAnswered. singleShot(0) defers the callback to the
    // event loop, so it runs after the signal's own handlers have returned. The form as context
    // drops the call if the window is destroyed first.
    if (moment == Moment::BeforeLeft) {
        QObject::connect(window.form->browser(), &BrowserHost::uploadAnswered, window.form.get(),
                         [form = window.form.get(), once] { QTimer::singleShot(0, form, once); });
        return;
    }
    // AfterLeft needs the window's FaxSubmission. On failure QVERIFY records the failure and
    // returns from at() without connecting anything.
    auto *submission = window.form->findChild<FaxSubmission *>();
    QVERIFY(submission);
    QObject::connect(submission, &FaxSubmission::submissionLeft, window.form.get(),
                     [form = window.form.get(), once] { QTimer::singleShot(1000, form, once); });
}

// The outcome of the most recent journal row. A journal with no rows maps to FaxResult::Refused,
// so a run that journaled nothing still compares against a value.
FaxResult journaled(const WindowFixture &window)
{
    const QList<JournalEntry> rows = Journal(window.form->journalPath()).latest(1);
    return rows.isEmpty() ? FaxResult::Refused : rows.first().outcome;
}

// The site's records once the upload would have ended, whatever the program did.
qsizetype recordsAfterTheUpload(const SimServer &site)
{
    // Waits for the upload's time plus a 2000 ms margin, 3000 + 2000 = 5000 ms for the slow
    // document, so a fax still in flight has time to reach the site's records.
    QTest::qWait(UploadMs + 2000);
    return site.records().size();
}

// Calls answer with the application's modal message box once it shows.
void whenABoxShows(std::function<void(QMessageBox *)> answer)
{
    // The timer is heap-allocated because it must outlive this call. It polls every 20 ms and, on
    // the first poll that finds a QMessageBox as the active modal widget, stops and deletes itself
    // before calling answer. Polling works because the box's own event loop keeps running the
    // timer.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        // qobject_cast yields null both when no modal widget is shown and when the modal widget is
        // not a QMessageBox; either case waits for the next tick.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(box);
        }
    });
    poll->start(20);
}

// Counts the events of one type a widget gets.
class EventCounter : public QObject {
public:
    // The watched widget becomes the parent and gets the filter, so every event that reaches the
    // widget passes through eventFilter first.
    EventCounter(QWidget *watched, QEvent::Type type) : QObject(watched), m_type(type)
    {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        // Returning false lets every event go on to the widget; the counter only observes.
        return false;
    }

private:
    QEvent::Type m_type;
};

// The spans of the addresses in text, word joiners allowed between their characters.
QList<std::pair<qsizetype, qsizetype>> addressSpans(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("https?:(?:\u2060?/){2}[^\\s()«»]+"));
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (auto matches = address.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        // The span is half-open: start is the first character of the address and end is one past
        // its last.
        spans.append({match.capturedStart(), match.capturedEnd()});
    }
    return spans;
}

} // namespace

// The metatype declarations let these types serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(QuitQuestion::Answer)
Q_DECLARE_METATYPE(FaxResult)

class TestSendControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quitDuringASend_data();
    void quitDuringASend();
    void quitQuestionAsShown_data();
    void quitQuestionAsShown();
    void uploadLineCountsTheSeconds();
    void uploadLineStopsAtTheNextLine();
    void uploadLineTexts_data();
    void uploadLineTexts();
    void cancelStopsTheSend_data();
    void cancelStopsTheSend();
    void doubleClickNeitherSendsTwiceNorCancels();
    void keyThatSentDoesNotCancel_data();
    void keyThatSentDoesNotCancel();
    void fieldsHeldDuringASend();
    void errorBoxBreaksBetweenWords_data();
    void errorBoxBreaksBetweenWords();

private:
    // Its folder is removed when the test object is destroyed, which happens after every test
    // function has run.
    QTemporaryDir m_home;
};

void TestSendControl::initTestCase()
{
    // initTestCase runs before any test function, so every WindowFixture created later reads and
    // writes its data, such as the journal, below this temporary folder.
    qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
}

void TestSendControl::quitDuringASend_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QuitQuestion::Answer>("answer");
    QTest::addColumn<bool>("byEscape");      // else the window manager's close
    QTest::addColumn<FaxResult>("result");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<bool>("closed");
    // The count of faxes the site should hold once the upload would have ended; the test checks -1
    // only as "at most one".
    QTest::addColumn<int>("records");        // -1: nobody can say, which is why it is uncertain

    // Each row pairs a moment with an answer and a way of closing. Quitting before the form left
    // interrupts the run with no record. Quitting after it left is Uncertain. Choosing Continuer
    // l'envoi ends in Sent with one record and the window still open.
    const auto quit = QuitQuestion::Answer::Quit;
    const auto stay = QuitQuestion::Answer::ContinueSending;
    QTest::newRow("before the form left, Esc, Quitter")
        << Moment::BeforeLeft << quit << true << FaxResult::Interrupted << SendFailed << true << 0;
    QTest::newRow("before the form left, closed, Continuer l'envoi")
        << Moment::BeforeLeft << stay << false << FaxResult::Sent << ReportByEmail << false << 1;
    QTest::newRow("after the form left, closed, Quitter")
        << Moment::AfterLeft << quit << false << FaxResult::Uncertain << Uncertain << true << -1;
    QTest::newRow("after the form left, Esc, Continuer l'envoi")
        << Moment::AfterLeft << stay << true << FaxResult::Sent << ReportByEmail << false << 1;
}

void TestSendControl::quitDuringASend()
{
    QFETCH(Moment, moment);
    QFETCH(QuitQuestion::Answer, answer);
    QFETCH(bool, byEscape);
    QFETCH(FaxResult, result);
    QFETCH(QString, lastLine);
    QFETCH(bool, closed);
    QFETCH(int, records);
    SimServer site(SlowSite);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    // The fixture answers the quit question with this value, and quitQuestions collects the texts
    // it was asked.
    window.quitAnswer = answer;
    window.fillForTestAccount(SlowDocumentSize);
    window.form->show();
    // windowHandle() is used in the callback to close the window through the window manager path,
    // so the window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    bool visibleAfterQuestion = false;
    // The callback is armed before the click so it can fire during the run, which the click
    // starts.
    at(moment, window, [&] {
        if (byEscape)
            QTest::keyClick(window.form.get(), Qt::Key_Escape);
        else
            window.form->windowHandle()->close();
        // Whatever the answer, the window stays while the run winds up or goes on.
        visibleAfterQuestion = window.form->isVisible();
    });

    // The checks below read the results right after the click, so they rely on the run having
    // ended by the time click() returns.
    window.sendButton()->click();

    // Exactly one question is expected. It has two lines: the question itself, then the text for
    // the moment at which it was asked.
    QCOMPARE(window.quitQuestions,
             QStringList{QuitAsked + '\n' + (moment == Moment::BeforeLeft ? QuitBeforeLeft : QuitAfterLeft)});
    QVERIFY(visibleAfterQuestion);
    // A window that stayed visible through the question closes only when the answer was Quitter,
    // as the closed column states.
    QCOMPARE(window.form->isVisible(), !closed);
    QCOMPARE(window.logLines().last(), lastLine);
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    QCOMPARE(faxResultName(journaled(window)), faxResultName(result));
    QCOMPARE(window.sendButton()->text(), SendAction);
    // The count is taken only after the upload's whole time has passed, so a fax that was still in
    // flight when the user quit is counted too.
    const qsizetype recorded = recordsAfterTheUpload(site);
    if (records >= 0) {
        QCOMPARE(recorded, qsizetype(records));
    } else {
        // Never twice; and when the site kept it, the log said it may have gone.
        QVERIFY(recorded <= 1);
        qInfo("the site recorded %lld fax(es) after the user quit with the document on its way",
              qlonglong(recorded));
    }
}

void TestSendControl::quitQuestionAsShown_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("key");             // how the user answers
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<int>("icon");

    // Before the form left the box uses the Question icon; after it left, the Warning icon. Esc
    // and Enter both pick the default, Continuer l'envoi. Alt+Q, the mnemonic of the quit button,
    // is the only row that quits.
    QTest::newRow("before the form left, Esc") << Moment::BeforeLeft << int(Qt::Key_Escape) << 0 << false
                                               << int(QMessageBox::Question);
    QTest::newRow("after the form left, Enter") << Moment::AfterLeft << int(Qt::Key_Return) << 0 << false
                                                << int(QMessageBox::Warning);
    QTest::newRow("after the form left, Alt+Q") << Moment::AfterLeft << int(Qt::Key_Q) << int(Qt::AltModifier)
                                                << true << int(QMessageBox::Warning);
}

void TestSendControl::quitQuestionAsShown()
{
    QFETCH(Moment, moment);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, quits);
    QFETCH(int, icon);
    SimServer site(SlowSite);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    // With the hook cleared, closing the window shows a real QMessageBox, which whenABoxShows
    // reads and answers.
    QuitQuestion::testHook.clear();  // the real box, answered below
    window.fillForTestAccount(SlowDocumentSize);
    window.form->show();
    QStringList seen;
    QString defaultButton;
    bool escapeIsDefault = false;
    int shownIcon = -1;
    // The poller is armed before close() because close() opens the modal box and does not return
    // until the box is answered.
    at(moment, window, [&] {
        whenABoxShows([&](QMessageBox *box) {
            seen << box->windowTitle() << box->text() << box->informativeText();
            QStringList buttons;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            buttons.sort();
            seen += buttons;
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Esc only continues the send if the escape button and the default button are the same
            // button.
            escapeIsDefault = box->escapeButton() && box->escapeButton() == box->defaultButton();
            shownIcon = int(box->icon());
            // The box is answered with the row's key and modifiers, as a user would answer it.
            QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        });
        window.form->close();
    });

    window.sendButton()->click();

    QCOMPARE(seen, (QStringList{QuitTitle, QuitAsked,
                                moment == Moment::BeforeLeft ? QuitBeforeLeft : QuitAfterLeft}
                    + QStringList{ContinueButton, QuitButton}));  // in the order of their names
    QCOMPARE(defaultButton, ContinueButton);
    QVERIFY(escapeIsDefault);
    QCOMPARE(shownIcon, icon);
    QCOMPARE(window.form->isVisible(), !quits);
    // Quitting after the form left leaves an Uncertain line and journal entry; continuing lets the
    // run end with the report-by-email line and a Sent entry.
    QCOMPARE(window.logLines().last(), quits ? Uncertain : ReportByEmail);
    QCOMPARE(faxResultName(journaled(window)), faxResultName(quits ? FaxResult::Uncertain : FaxResult::Sent));
}

void TestSendControl::uploadLineCountsTheSeconds()
{
    // At 100 000 per second, 400 000 takes four seconds to upload, so the line should count at
    // least 1, 2 and 3.
    constexpr int Size = 400 * 1000;
    SimServer site(SlowSite);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    window.fillForTestAccount(Size);
    window.form->show();
    auto *submission = window.form->findChild<FaxSubmission *>();
    QVERIFY(submission);
    QStringList posted;
    connect(window.form.get(), &MainWindow::statusPosted, this,
            [&](const StatusLine &line) { posted.append(line.prefixed()); });
    // What the log's last line reads, and how many lines it has, every 100 ms from the
    // moment the form left.
    struct Sample {
        qint64 ms;
        int rows;
        QString last;
    };
    QList<Sample> samples;
    QElapsedTimer sinceLeft;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        // Each sample records how long it has been since the form left, the log's row count, and
        // the log's last line.
        samples.append({sinceLeft.elapsed(), window.log()->count(), window.logLines().last()});
    });
    // Sampling starts only when the form leaves, so every sample belongs to the upload stage or to
    // what follows it.
    connect(submission, &FaxSubmission::submissionLeft, this, [&] {
        sinceLeft.start();
        sampler.start(100);
    });

    window.sendButton()->click();
    // click() returns once the run is over, so no sample is taken after this point.
    sampler.stop();

    QVERIFY(!samples.isEmpty());
    int rows = -1;
    QList<int> seconds;
    for (const Sample &sample : std::as_const(samples)) {
        // In UploadLine, group 1 holds the size's number, group 2 its unit, and group 4 the
        // seconds counted.
        const QRegularExpressionMatch line = UploadLine.match(sample.last);
        if (!line.hasMatch()) {
            // Until the first second has gone, the stage's own line.
            if (seconds.isEmpty())
                QCOMPARE(sample.last, Sending);
            continue;
        }
        if (seconds.isEmpty()) {
            rows = sample.rows;
            // The first reading must come at least 900 ms after the form left: the line first
            // appears once a full second has gone, with 100 ms allowed for the sampler's grain.
            QVERIFY2(sample.ms >= 900, qPrintable(QStringLiteral("shown %1 ms after the form left").arg(sample.ms)));
        }
        // One line, replaced in place: the log does not grow while it counts.
        QCOMPARE(sample.rows, rows);
        QCOMPARE(line.captured(1) + ' ' + line.captured(2), QStringLiteral("400 ko"));
        const int second = line.captured(4).toInt();
        // Several samples fall within one second; only changes in the reading are kept, so seconds
        // lists each value once.
        if (seconds.isEmpty() || seconds.last() != second)
            seconds.append(second);
    }
    QStringList counted;
    for (const int second : std::as_const(seconds))
        counted << QString::number(second);
    qInfo("the upload's line read, second after second: %s", qPrintable(counted.join(' ')));
    QVERIFY2(seconds.size() >= 3, "the line did not count the seconds of a four-second upload");
    // The readings must run 1, 2, 3 and so on, with no second skipped or repeated.
    for (int i = 0; i < seconds.size(); ++i)
        QCOMPARE(seconds.at(i), i + 1);
    // It stays as it last read, between the stage's line and the site's answer.
    const QStringList lines = window.logLines();
    // The final log has the rows counted when the upload line appeared, plus the two lines of
    // SuccessTail. Reading back from the end: Sending, then the upload line, then the two tail
    // lines.
    QCOMPARE(lines.size(), rows + 2);
    QCOMPARE(lines.mid(lines.size() - 4, 1), QStringList{Sending});
    const QRegularExpressionMatch last = UploadLine.match(lines.at(lines.size() - 3));
    QVERIFY2(last.hasMatch(), qPrintable(lines.join(" | ")));
    // The frozen line may have ticked once more after the last sample, but never back.
    QVERIFY(last.captured(4).toInt() >= seconds.last());
    QCOMPARE(lines.mid(lines.size() - 2), SuccessTail);
    // The window's own line: no line of the run's.
    for (const QString &line : std::as_const(posted))
        QVERIFY2(!UploadLine.match(line).hasMatch(), qPrintable(line));
    // The site holds exactly one fax, the one this run sent.
    QCOMPARE(site.records().size(), 1);
}

void TestSendControl::uploadLineStopsAtTheNextLine()
{
    WindowFixture window;
    auto *submission = window.form->findChild<FaxSubmission *>();
    QVERIFY(submission);
    // Emitting the signal by hand starts the upload line with no site and no run; the line appears
    // after its first second, within the 3000 ms timeout.
    emit submission->submissionLeft();
    QTRY_COMPARE_WITH_TIMEOUT(window.log()->count(), 1, 3000);
    const QString upload = window.logLines().first();
    QVERIFY2(UploadLine.match(upload).hasMatch(), qPrintable(upload));
    // Any line that follows freezes it: nothing is added or changed after that line,
    // not even by a tick due as it came.
    window.form->addStatus(StatusLine::info(QStringLiteral("Suite")));
    // 2200 ms spans at least two of the line's one-second ticks, so a tick that still changed or
    // added a line would show here.
    QTest::qWait(2200);
    // "infSuite" is how the info line reads once prefixed, as logLines returns it.
    QCOMPARE(window.logLines(), (QStringList{upload, QStringLiteral("infSuite")}));
}

void TestSendControl::uploadLineTexts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Sizes use steps of 1000 and a decimal comma. Examples: 2 100 000 gives "2,1 Mo"; 20 000 000
    // gives "20 Mo", with no decimal at ten and above; 999 999 gives "1,0 Mo" rather than "1000
    // ko"; 75 s gives "1 min 15 s".
    QTest::newRow("megabytes") << qint64(2100000) << qint64(12) << QStringLiteral("Envoi du document (2,1 Mo)… 12 s");
    QTest::newRow("ten megabytes and more") << qint64(20 * 1000 * 1000) << qint64(3)
                                            << QStringLiteral("Envoi du document (20 Mo)… 3 s");
    QTest::newRow("kilobytes") << qint64(340000) << qint64(1) << QStringLiteral("Envoi du document (340 ko)… 1 s");
    QTest::newRow("a few kilobytes") << qint64(5300) << qint64(1) << QStringLiteral("Envoi du document (5,3 ko)… 1 s");
    QTest::newRow("just under a megabyte") << qint64(999999) << qint64(1)
                                           << QStringLiteral("Envoi du document (1,0 Mo)… 1 s");
    QTest::newRow("past a minute") << qint64(2100000) << qint64(75)
                                   << QStringLiteral("Envoi du document (2,1 Mo)… 1 min 15 s");
}

void TestSendControl::uploadLineTexts()
{
    QFETCH(qint64, size);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(SendProgress::text(size, seconds), text);
    // UploadLine must also match the text as the log stores it, with a three-letter prefix such as
    // "cmd" in front.
    QVERIFY(UploadLine.match(QStringLiteral("cmd") + text).hasMatch());
}

void TestSendControl::cancelStopsTheSend_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<QString>("how");
    QTest::addColumn<FaxResult>("result");
    QTest::addColumn<QStringList>("lastLines");
    QTest::addColumn<int>("records");  // -1: nobody can say

    // Cancelling before the form left ends with the failure line, then the interruption line, and
    // no record. Cancelling after it left ends with the Uncertain line alone; the site may or may
    // not hold the fax.
    const QStringList interrupted{SendFailed, Interrupted};
    QTest::newRow("before the form left, clicked")
        << Moment::BeforeLeft << "click" << FaxResult::Interrupted << interrupted << 0;
    QTest::newRow("before the form left, Tab to it and Enter")
        << Moment::BeforeLeft << "enter" << FaxResult::Interrupted << interrupted << 0;
    QTest::newRow("after the form left, clicked")
        << Moment::AfterLeft << "click" << FaxResult::Uncertain << QStringList{Uncertain} << -1;
    QTest::newRow("after the form left, Tab to it and Space")
        << Moment::AfterLeft << "space" << FaxResult::Uncertain << QStringList{Uncertain} << -1;
}

void TestSendControl::cancelStopsTheSend()
{
    QFETCH(Moment, moment);
    QFETCH(QString, how);
    QFETCH(FaxResult, result);
    QFETCH(QStringList, lastLines);
    QFETCH(int, records);
    SimServer site(SlowSite);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    window.fillForTestAccount(SlowDocumentSize);
    window.form->show();
    // The window must be active for the Tab and Enter or Space keys sent in the callback to move
    // focus and press the button.
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    QPushButton *button = window.sendButton();
    // The button's geometry is taken before the run, so the test can tell whether relabeling it as
    // Annuler l'envoi moved or resized it.
    const QRect geometry = button->geometry();
    QString text;
    QString name;
    QRect during;
    bool focusedByTab = false;
    // The callback first records the button as it stands mid-run, then cancels by mouse or by
    // keyboard.
    at(moment, window, [&] {
        text = button->text();
        name = button->accessibleName();
        during = button->geometry();
        if (how == QLatin1String("click")) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        // The button follows the document in the tab order, « ... » being disabled meanwhile.
        window.edit("documentEdit")->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(window.edit("documentEdit"), Qt::Key_Tab);
        focusedByTab = QApplication::focusWidget() == button;
        QTest::keyClick(button, how == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Space);
    });

    QElapsedTimer clock;
    clock.start();
    button->click();

    QCOMPARE(text, CancelAction);
    QCOMPARE(name, CancelAction);
    QCOMPARE(during, geometry);
    if (how != QLatin1String("click"))
        QVERIFY(focusedByTab);
    // A cancelled run must end well before the upload would have: 3000 + 10 000 = 13 000 ms.
    QVERIFY2(clock.elapsed() < UploadMs + 10000, "the run went on after all");
    const QStringList lines = window.logLines();
    QCOMPARE(lines.mid(lines.size() - lastLines.size()), lastLines);
    QVERIFY2(!lines.contains(Sent), qPrintable(lines.join(" | ")));
    // The user stopped it: no box, no question, the window stays.
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join(" / ")));
    QVERIFY(window.quitQuestions.isEmpty());
    QVERIFY(window.form->isVisible());
    QCOMPARE(faxResultName(journaled(window)), faxResultName(result));
    QCOMPARE(button->text(), SendAction);
    QCOMPARE(button->accessibleName(), SendAction);
    QCOMPARE(button->geometry(), geometry);
    const qsizetype recorded = recordsAfterTheUpload(site);
    if (records >= 0)
        QCOMPARE(recorded, qsizetype(records));
    else
        QVERIFY(recorded <= 1);

    // Stopped alone: the next send goes as usual.
    const QByteArray sha256 = fileSha256(window.fillForTestAccount(2000));
    window.sendButton()->click();
    QCOMPARE(window.logLines().mid(window.logLines().size() - 2), SuccessTail);
    verifyOneNewFax(site, recorded, {TestAccount::Login, TestAccount::Recipient, {}, {}, 2000, sha256});
}

void TestSendControl::doubleClickNeitherSendsTwiceNorCancels()
{
    SimServer site(SlowSite);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    window.fillForTestAccount(SlowDocumentSize);
    window.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.form.get()));
    QWindow *surface = window.form->windowHandle();
    // The centre of the button in the form's coordinates, which QTest uses on the form's top-level
    // QWindow.
    const QPoint middle = window.sendButton()->mapTo(window.form.get(), window.sendButton()->rect().center());
    EventCounter doubleClicks(window.sendButton(), QEvent::MouseButtonDblClick);
    EventCounter presses(window.sendButton(), QEvent::MouseButtonPress);
    // The second click of the double click comes once the run is under way, as the
    // system delivers it: within the double-click interval of the first.
    QString textAtSecondClick;
    // The timer is started before the first press, so it fires 50 ms later, inside the run that
    // the first click starts. That keeps it within the system's double-click interval.
    QTimer::singleShot(50, window.form.get(), [&] {
        textAtSecondClick = window.sendButton()->text();
        QTest::mousePress(surface, Qt::LeftButton, {}, middle);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, middle);
    });

    QTest::mousePress(surface, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, middle);

    QCOMPARE(textAtSecondClick, CancelAction);
    // The second press comes as the double click alone.
    QCOMPARE(presses.count, 1);
    QCOMPARE(doubleClicks.count, 1);
    // Connecting appears once, so only one run began.
    QCOMPARE(window.logLines().count(Connecting), 1);
    QCOMPARE(window.logLines().mid(window.logLines().size() - 2), SuccessTail);
    // A short wait lets any second submission reach the site before the records are counted.
    QTest::qWait(500);
    QCOMPARE(site.records().size(), 1);
}

void TestSendControl::keyThatSentDoesNotCancel_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestSendControl::keyThatSentDoesNotCancel()
{
    QFETCH(int, key);
    // A site delay keeps the run going long enough for the repeated key press to land while the
    // button reads Annuler l'envoi.
    SimServer site({"--delay", "300"});
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    window.fillForTestAccount(2000);
    window.form->show();
    window.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.form.get()));
    // The button follows « ... », « Page de garde… » and « Aperçu… » in the tab order.
    QWidget *browse = window.control<QWidget>("browseButton");
    browse->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(browse, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.control<QWidget>("coverButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.control<QWidget>("previewButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.sendButton());
    // The same key again on the same button, the run under way: the button now reads
    // « Annuler l'envoi », but the user never went to it.
    QString pressedOn;
    auto fired = std::make_shared<bool>(false);
    // Only the first Connected line triggers the second key press; the shared flag keeps later
    // lines from pressing again.
    connect(window.form.get(), &MainWindow::statusPosted, this, [&, fired](const StatusLine &line) {
        if (line.prefixed() != Connected || std::exchange(*fired, true))
            return;
        pressedOn = window.sendButton()->text();
        QTest::keyClick(window.sendButton(), Qt::Key(key));
    });

    QTest::keyClick(window.sendButton(), Qt::Key(key));

    QCOMPARE(pressedOn, CancelAction);
    QCOMPARE(window.logLines().count(Connecting), 1);
    QCOMPARE(window.logLines().mid(window.logLines().size() - 2), SuccessTail);
    QCOMPARE(site.records().size(), 1);
}

void TestSendControl::fieldsHeldDuringASend()
{
    SimServer site;
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    const QString document = window.fillForTestAccount(2000);
    window.form->show();
    QList<QLineEdit *> fields;
    for (const char *name : {"loginEdit", "passwordEdit", "faxEdit", "documentEdit"})
        fields.append(window.edit(name));
    auto *browse = window.control<QPushButton>("browseButton");
    QCheckBox *hide = window.hideSender();
    QVERIFY(browse && hide);
    const bool hidden = hide->isChecked();
    const QRect geometry = window.sendButton()->geometry();
    // Each snapshot lists the fields' editability, the enabled state of browse and hide, the send
    // button's text and accessible name, and whether it is enabled.
    const auto state = [&] {
        QStringList shown;
        for (QLineEdit *field : std::as_const(fields))
            shown << QStringLiteral("%1 %2").arg(field->objectName(), field->isReadOnly() ? "read-only" : "editable");
        shown << QStringLiteral("browse %1").arg(browse->isEnabled() ? "enabled" : "disabled")
              << QStringLiteral("hide %1").arg(hide->isEnabled() ? "enabled" : "disabled")
              << window.sendButton()->text() << window.sendButton()->accessibleName()
              << QStringLiteral("send %1").arg(window.sendButton()->isEnabled() ? "enabled" : "disabled");
        return shown;
    };
    const QStringList during{"loginEdit read-only", "passwordEdit read-only", "faxEdit read-only",
                             "documentEdit read-only", "browse disabled", "hide disabled", CancelAction,
                             CancelAction, "send enabled"};
    QStringList seen;
    QString typed;
    bool dialogOpened = false;
    // The hook stands in for the document dialog, so a click on browse that did open it would set
    // dialogOpened instead of showing a dialog.
    MainWindow::documentDialogHook.set([&](const QString &) {
        dialogOpened = true;
        return QString();
    });
    auto fired = std::make_shared<bool>(false);
    // The snapshot and the user's attempts are taken on the first Sending line, while the run
    // holds the fields.
    connect(window.form.get(), &MainWindow::statusPosted, this, [&, fired](const StatusLine &line) {
        if (line.prefixed() != Sending || std::exchange(*fired, true))
            return;
        seen = state();
        // What the user tries meanwhile changes nothing.
        QTest::keyClicks(window.edit("faxEdit"), QStringLiteral("99"));
        typed = window.edit("faxEdit")->text();
        QTest::mouseClick(hide, Qt::LeftButton);
        QTest::mouseClick(browse, Qt::LeftButton);
    });

    window.sendButton()->click();
    // The hook is static; clearing it keeps it from affecting other tests.
    MainWindow::documentDialogHook.clear();

    QCOMPARE(seen, during);
    QCOMPARE(typed, TestAccount::Recipient);
    QVERIFY(!dialogOpened);
    QCOMPARE(hide->isChecked(), hidden);
    QCOMPARE(state(), (QStringList{"loginEdit editable", "passwordEdit editable", "faxEdit editable",
                                   "documentEdit editable", "browse enabled", "hide enabled", SendAction,
                                   SendAction, "send enabled"}));
    // After the run the send button must again be the window's default button, so Enter sends.
    QVERIFY(window.sendButton()->isDefault());
    QCOMPARE(window.sendButton()->geometry(), geometry);
    QCOMPARE(window.edit("documentEdit")->text(), document);
    QCOMPARE(window.logLines().mid(window.logLines().size() - 2), SuccessTail);
    verifyOneNewFax(site, 0, {TestAccount::Login, TestAccount::Recipient, hidden, {}, 2000, {}});
}

void TestSendControl::errorBoxBreaksBetweenWords_data()
{
    QTest::addColumn<QStringList>("siteOptions");
    // The two rows reach the error box in two ways: the site answers the submission with an HTTP
    // 503, or it ends the session after the fax form.
    QTest::newRow("503 answer to the submission") << QStringList{"--fault", "http503@submit"};
    QTest::newRow("session ended before the submission") << QStringList{"--end-session-after", "faxform"};
}

void TestSendControl::errorBoxBreaksBetweenWords()
{
    QFETCH(QStringList, siteOptions);
    SimServer site(siteOptions);
    QVERIFY(site.isRunning());
    WindowFixture window(site.address(), 20);
    // With the hook cleared the real box shows; the poller reads its label and closes it with
    // Return.
    FailureBox::testHook.clear();  // the real box, read and closed below
    window.fillForTestAccount(2000);
    window.form->show();
    QString shown;
    QFont font;
    int width = 0;
    whenABoxShows([&](QMessageBox *box) {
        // qt_msgbox_label is the object name of the label QMessageBox uses for its main text. If
        // it is not found, shown stays empty and the check after the run fails.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            shown = label->text();
            font = label->font();
            width = label->contentsRect().width();
            // The positions checked below index the label's text directly, which matches the
            // displayed characters only when the label is not rich text.
            QCOMPARE(label->textFormat() == Qt::RichText, false);
        }
        QTest::keyClick(box, Qt::Key_Return);
    });

    window.sendButton()->click();

    QVERIFY(!shown.isEmpty());
    // The box says what the log's last line says, but for the characters that hold
    // its words together.
    QString plain = shown;
    // Removing word joiners and turning no-break spaces back into spaces must give exactly the
    // log's last line, minus its "err" prefix.
    plain.remove(WordJoiner).replace(NoBreakSpace, QLatin1Char(' '));
    QCOMPARE(QStringLiteral("err") + plain, window.logLines().last());

    const QList<std::pair<qsizetype, qsizetype>> addresses = addressSpans(shown);
    QVERIFY2(!addresses.isEmpty(), qPrintable(shown));
    // Positions before which the text may not break: inside an address, after « and
    // its space, at » and the space before it.
    QList<qsizetype> held;
    // For a span [10, 15), positions 11 to 14 are held: the address may start a line but never
    // break inside.
    for (const auto &[start, end] : addresses) {
        for (qsizetype at = start + 1; at < end; ++at)
            held.append(at);
    }
    // After «, both the space and the word that follows are held. Before », both the space and »
    // are held. For "« x »" this holds positions 1 and 2, then 4 and 3.
    for (qsizetype at = 1; at < shown.size(); ++at) {
        if (shown.at(at - 1) == QChar(0x00AB) || shown.at(at) == QChar(0x00BB))
            held << at << at + (shown.at(at) == QChar(0x00BB) ? -1 : 1);
    }
    // In line mode a position at a boundary is one where a line may break, so no held position may
    // be a boundary.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
    for (const qsizetype at : std::as_const(held)) {
        breaks.setPosition(at);
        QVERIFY2(!breaks.isAtBoundary(),
                 qPrintable(QStringLiteral("a line may break at %1: « %2 | %3 »")
                                .arg(at).arg(shown.left(at).right(20), shown.mid(at, 20))));
    }
    // And the box's own layout, at its width, breaks elsewhere.
    QVERIFY(width > 0);
    // The label's text is laid out with its own font and contents width. Any line after the first
    // must start at a position that is not held.
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList rows;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        rows << shown.mid(line.textStart(), line.textLength());
        QVERIFY2(line.textStart() == 0 || !held.contains(line.textStart()), qPrintable(rows.join(" / ")));
    }
    layout.endLayout();
    qInfo("the box's lines at %d px: %s", width, qPrintable(rows.join(QStringLiteral(" / "))));
}

// QTEST_MAIN supplies main, which creates the application and runs the private slots in their
// declared order.
QTEST_MAIN(TestSendControl)
#include "tst_sendcontrol.moc"
