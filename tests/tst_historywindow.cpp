// The history window over a journal written as the program writes it: what it shows
// and in which order, its filters, a run another process writes while it is open,
// what it copies and exports, and what it leaves alone.
#include "support/JournalWatcherCheck.h"
#include "support/TestFiles.h"
#include "core/TextRules.h"
#include "gui/ContactDialog.h"
#include "gui/FailureBox.h"
#include "gui/JournalWatcher.h"
#include "gui/HistoryModel.h"
#include "gui/HistoryWindow.h"
#include "journal/Journal.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A fixed UTC instant from which every run's start time is derived, by whole minutes in write() or
// by seconds in the bulk insert. Expected date strings are rebuilt from it through toLocalTime(),
// so the tests pass in any time zone.
const QDateTime Monday(QDate(2026, 12, 14), QTime(8, 0, 0), Qt::UTC);

// One send as a test describes it, before HistoryFixture::write turns it into a JournalEntry. A
// negative durationMs means the run never finishes, and a pages value of -1 means the page count
// is unknown.
struct Run {
    Run() = default;
    // The parameter order matches the brace lists the tests use: typed, document, outcome, origin,
    // duration, then message, with pages optional. siteName is not a parameter, so a test sets it
    // after construction, as severalDocumentsShownAndFound does.
    Run(const QString &typed, const QString &document, FaxResult outcome, JournalEntry::Origin origin,
        qint64 durationMs, const QString &message, int pages = -1)
        : typed(typed), document(document), outcome(outcome), origin(origin), durationMs(durationMs),
          message(message), pages(pages)
    {
    }

    // The number as the user entered it. write() stores it unchanged as recipientTyped and derives
    // recipientSent from it.
    QString typed;
    QString document;    // its path; "-" for standard input; several joined by "\n"
    FaxResult outcome = FaxResult::Sent;
    JournalEntry::Origin origin = JournalEntry::Origin::Window;
    // With -1, write() skips journal.finish and the run stays begun but unfinished.
    // rowsNewestFirstWithNames expects such a run to show "interrompu" with an empty duration.
    qint64 durationMs = -1;
    QString message;
    // -1 means unknown. The table and the exports are expected to leave the pages cell empty for
    // it.
    int pages = -1;
    QString siteName;    // the name the site got, when not the document's own
};

// A journal in a folder of its own, and the settings file in another.
class HistoryFixture {
public:
    // The journal path points into a "data" subfolder that is not created here. This lets
    // missingJournalCreatesNothing check that opening the window creates nothing, and lets
    // runOfAnotherProcessAppears start with no folder at all.
    HistoryFixture()
    {
        m_journalPath = m_dir.filePath(QStringLiteral("data/journal.sqlite"));
        m_settingsPath = m_settingsDir.filePath(QStringLiteral("zirired.ini"));
        // Every failure box a test triggers is recorded and answered with Ok instead of being
        // shown modally. Tests can then assert on the failure text without blocking.
        FailureBox::testHook.set([this](const QString &text) {
            failures.append(text);
            return QMessageBox::Ok;
        });
    }
    // The window member is declared before the temporary folders, so by default it would be
    // destroyed after them. Resetting it first destroys it while its journal and settings paths
    // still exist. Clearing the static hooks afterwards keeps a later test from calling lambdas
    // that capture this fixture's locals.
    ~HistoryFixture()
    {
        window.reset();
        FailureBox::testHook.clear();
        HistoryWindow::exportDialogHook.clear();
        HistoryWindow::openDocumentHook.clear();
        // This hook is a plain assignable member rather than one with set/clear, so it is reset by
        // assigning nullptr.
        ContactDialog::testHook = nullptr;
    }

    QString journalPath() const { return m_journalPath; }
    QString settingsPath() const { return m_settingsPath; }
    QString folder() const { return m_dir.path(); }

    // A document that exists, in the fixture's folder.
    QString document(const QString &name) const
    {
        // The content is 9 bytes long, which matches the documentSize of 9 that write() records
        // and the "9 octets" the tooltips show. No folder is created on the way, so a subfolder
        // must exist before this is called.
        const QString path = m_dir.filePath(name);
        writeAll(path, QByteArray("%PDF-1.4\n"));
        return path;
    }

    // Written by a journal of its own, as another process would; one minute apart.
    void write(const QList<Run> &runs)
    {
        // Each call opens a Journal of its own, separate from the window's. The window can
        // therefore learn of these rows only by noticing the file change, which is why tests wait
        // with QTRY_* after writing.
        Journal journal(m_journalPath);
        for (const Run &run : runs) {
            JournalEntry entry;
            // m_minute carries over between calls, so runs written by later calls are always
            // newer. With one call for minutes 1 to 3 and a later call for minute 4, the table's
            // top row is minute 4.
            entry.startedAt = Monday.addSecs(60 * ++m_minute);
            entry.origin = run.origin;
            entry.login = QStringLiteral("0123456789");
            entry.recipientTyped = run.typed;
            // A refused run never reached the site, so no number is recorded as sent. Every other
            // outcome records the normalized form of the typed text.
            entry.recipientSent = run.outcome == FaxResult::Refused ? QString() : normalizeFaxNumber(run.typed);
            entry.documentPath = run.document;
            // The name the site got is taken in this order: siteName when set, then "document.pdf"
            // for standard input, then the file name of the path.
            entry.documentName = !run.siteName.isEmpty()              ? run.siteName
                : run.document == QLatin1String("-") ? QStringLiteral("document.pdf")
                                                     : QFileInfo(run.document).fileName();
            entry.documentSize = 9;
            entry.pages = run.pages;
            // begin yields an optional id. If it fails, QVERIFY2 returns from this helper only and
            // records the failure with the journal's error text.
            const auto id = journal.begin(entry);
            QVERIFY2(id, qPrintable(journal.errorString()));
            // Only runs with a duration are finished, at startedAt plus that duration with the
            // given outcome and message. Others stay unfinished.
            if (run.durationMs >= 0) {
                QVERIFY(journal.finish(*id, run.outcome, run.message, entry.startedAt.addMSecs(run.durationMs),
                                       run.durationMs));
            }
        }
    }

    // Adds a contact with id 0, the given name and number, and an empty last field, through a
    // separate Journal like write() does.
    void addContact(const QString &name, const QString &number)
    {
        Journal journal(m_journalPath);
        QVERIFY2(journal.addContact({0, name, number, QString()}), qPrintable(journal.errorString()));
    }

    // The new window is built before the previous one is released. Tests that need settings saved,
    // such as layoutKeptInItsOwnSection, close the old window before calling open() again.
    HistoryWindow *open()
    {
        window = std::make_unique<HistoryWindow>(m_journalPath, m_settingsPath);
        window->show();
        // Its keys work in the active window only.
        QApplication::setActiveWindow(window.get());
        // A platform that cannot activate windows only produces a warning here. Tests that depend
        // on shortcuts then fail on their own checks.
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the history window did not become active");
        return window.get();
    }

    // Looks up a child by objectName and returns nullptr when the name is absent. Callers
    // dereference the result directly.
    template <typename T>
    T *control(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QTableView *view() const { return control<QTableView>("historyView"); }
    // The window's own model. Row indices are model rows, newest run first, and only the rows
    // fetched so far exist.
    HistoryModel *model() const { return window->model(); }
    QAction *action(const char *name) const { return control<QAction>(name); }

    // The texts of one column, top to bottom.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < model()->rowCount(); ++row)
            texts.append(model()->index(row, column).data().toString());
        return texts;
    }

    // The view gets focus first so that later key clicks reach the table. ClearAndSelect with Rows
    // replaces any selection with the whole row and makes its first cell current.
    void selectRow(int row) const
    {
        view()->setFocus();
        view()->selectionModel()->setCurrentIndex(model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Public so that tests can close, reset or spy on the window directly.
    std::unique_ptr<HistoryWindow> window;
    // Filled by the FailureBox hook set in the constructor, one entry per box the window raised.
    QStringList failures;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_settingsDir;
    QString m_journalPath;
    QString m_settingsPath;
    // Minutes since Monday of the last run written, so it is 0 before the first write.
    int m_minute = 0;
};

// A successful send from the window. The default 12345 ms appears in the table as "12,3 s", and
// the default pages of -1 leave that cell empty.
Run sent(const QString &typed, const QString &document, qint64 durationMs = 12345, int pages = -1)
{
    return {typed, document, FaxResult::Sent, JournalEntry::Origin::Window, durationMs, QStringLiteral("Fax envoyé."),
            pages};
}

// RFC 4180 fields back from the file's text: quoted fields may hold the separator,
// doubled quotes and line breaks; records end with CRLF.
QList<QStringList> parseCsv(const QString &text, QChar separator)
{
    // A state machine over the text. Inside quotes, a doubled quote adds one quote, a single quote
    // ends quoting, and anything else, a CRLF included, joins the field. Outside quotes, the
    // separator ends a field and CRLF ends a record. For example, a;"b""c";d followed by CRLF
    // gives the record a, b"c, d.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // This check must come before the single-quote branch. Otherwise the first quote of a
            // doubled pair would end quoting and the second would reopen it, losing the quote
            // character.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            record.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Keeps a last record that lacks a final CRLF. Text that ends with CRLF leaves both the field
    // and the record empty, so no empty record is added.
    if (!field.isEmpty() || !record.isEmpty()) {
        record.append(field);
        records.append(record);
    }
    return records;
}

// Types the text, one key at a time, accents included (QTest::keyClicks takes ASCII only).
void typeText(QWidget *widget, const QString &text)
{
    // Each character becomes a press and release with key code 0 and the character as event text.
    // A QLineEdit inserts that text. sendEvent delivers synchronously, so the field holds the
    // whole string once the loop ends.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

// Registers QList<Run> with the meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(QList<Run>)

class TestHistoryWindow : public QObject {
    Q_OBJECT
private slots:
    // Each private slot is one test. A slot ending in _data fills the table of rows that its
    // namesake runs once each.
    void rowsNewestFirstWithNames();
    void resultColours_data();
    void resultColours();
    void filters_data();
    void filters();
    void runOfAnotherProcessAppears_data();
    void runOfAnotherProcessAppears();
    void newRunKeepsTheFilter();
    void reloadKeepsTheSelection();
    void csvExportReadsBack();
    void csvExportCancelledWritesNothing();
    void copyGivesTheSelectedRows();
    void openDocument_data();
    void openDocument();
    void resendOnlyAsks_data();
    void resendOnlyAsks();
    void nameThisNumber_data();
    void nameThisNumber();
    void layoutKeptInItsOwnSection();
    void missingJournalCreatesNothing();
    void escapeCloses();
    void manyRunsReadAPageAtATime();
    void tabGoesRoundTheWindow();
    void everyControlNamed();
    void idleWindowReadsNothing();
    void unreadableJournalSaysSo();
    void severalDocumentsShownAndFound_data();
    void severalDocumentsShownAndFound();
    void eachDocumentOpened_data();
    void eachDocumentOpened();
    void layoutOfAnEarlierVersionGetsThePages();
};

// Four runs are written at minutes 1 to 4: a 3-page send, a failure from the command line on
// standard input, an uncertain result from the print queue, and one never finished. Newest first
// puts minute 4 in row 0 and minute 1 in row 3.
void TestHistoryWindow::rowsNewestFirstWithNames()
{
    HistoryFixture fixture;
    const QString bail = fixture.document(QStringLiteral("bail.pdf"));
    fixture.write({sent(QStringLiteral("01 23 45 67 89"), bail, 12345, 3),
                   {QStringLiteral("0298765432"), QStringLiteral("-"), FaxResult::Failed,
                    JournalEntry::Origin::CommandLine, 800, QStringLiteral("Connexion impossible")},
                   {QStringLiteral("+33 3 11 22 33 44"), bail, FaxResult::Uncertain, JournalEntry::Origin::PrintQueue,
                    61000, QString()},
                   {QStringLiteral("0411111111"), bail, FaxResult::Interrupted, JournalEntry::Origin::Window, -1,
                    QString()}});
    // The contact's number equals the normalized number of the first run only, so only the bottom
    // row is expected to carry the name before the number.
    fixture.addContact(QStringLiteral("Étude Dupont"), QStringLiteral("0123456789"));
    HistoryWindow *window = fixture.open();
    QCOMPARE(window->windowTitle(), QStringLiteral("Historique des envois"));
    // The history appears as a top-level window, not as a widget inside another one.
    QVERIFY(window->windowFlags() & Qt::Window);

    QStringList headers;
    // Reads the header labels in model (logical) order, where Pages is the last column.
    for (int column = 0; column < HistoryModel::ColumnCount; ++column)
        headers.append(fixture.model()->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(headers, (QStringList{QStringLiteral("Date"), QStringLiteral("Destinataire"), QStringLiteral("Document"),
                                   QStringLiteral("Résultat"), QStringLiteral("Durée"), QStringLiteral("Origine"),
                                   QStringLiteral("Pages")}));
    // Shown beside the document.
    const QHeaderView *header = fixture.view()->horizontalHeader();
    // Pages is last logically but is expected to sit right after Document on screen, so the header
    // must have moved that section.
    QCOMPARE(header->visualIndex(HistoryModel::PagesColumn), header->visualIndex(HistoryModel::DocumentColumn) + 1);
    // Builds a date the same way the expected cells are built: Monday plus that many minutes, in
    // local time, with seconds.
    const auto at = [](int minute) {
        return Monday.addSecs(60 * minute).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    };
    QCOMPARE(fixture.column(HistoryModel::DateColumn), (QStringList{at(4), at(3), at(2), at(1)}));
    // Numbers are shown in pairs, and the international +33 3… becomes 03 11 22 33 44. A run whose
    // number belongs to a contact shows the name, an em dash, then the number.
    QCOMPARE(fixture.column(HistoryModel::RecipientColumn),
             (QStringList{QStringLiteral("04 11 11 11 11"), QStringLiteral("03 11 22 33 44"),
                          QStringLiteral("02 98 76 54 32"), QStringLiteral("Étude Dupont — 01 23 45 67 89")}));
    QCOMPARE(fixture.column(HistoryModel::DocumentColumn),
             (QStringList{QStringLiteral("bail.pdf"), QStringLiteral("bail.pdf"), QStringLiteral("document.pdf"),
                          QStringLiteral("bail.pdf")}));
    QCOMPARE(fixture.column(HistoryModel::ResultColumn),
             (QStringList{QStringLiteral("interrompu"), QStringLiteral("peut-être envoyé"), QStringLiteral("échec"),
                          QStringLiteral("envoyé")}));
    // Durations are shown with one decimal and a comma: 61000 ms gives "61,0 s", 800 ms gives "0,8
    // s", and 12345 ms gives "12,3 s". The unfinished run has none.
    QCOMPARE(fixture.column(HistoryModel::DurationColumn),
             (QStringList{QString(), QStringLiteral("61,0 s"), QStringLiteral("0,8 s"), QStringLiteral("12,3 s")}));
    QCOMPARE(fixture.column(HistoryModel::OriginColumn),
             (QStringList{QStringLiteral("fenêtre"), QStringLiteral("impression"), QStringLiteral("ligne de commande"),
                          QStringLiteral("fenêtre")}));
    // Empty when unknown.
    QCOMPARE(fixture.column(HistoryModel::PagesColumn),
             (QStringList{QString(), QString(), QString(), QStringLiteral("3")}));
    // Row 3 is the 3-page run. Page counts are right-aligned and vertically centred, like numbers.
    QCOMPARE(fixture.model()->index(3, HistoryModel::PagesColumn).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    // The document's path and size, and the words a run ended on, as tooltips.
    QCOMPARE(fixture.model()->index(3, HistoryModel::DocumentColumn).data(Qt::ToolTipRole).toString(),
             QDir::toNativeSeparators(bail) + QStringLiteral("\n9 octets"));
    // Row 2 is the standard-input run, so "entrée standard" takes the place of a path.
    QCOMPARE(fixture.model()->index(2, HistoryModel::DocumentColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("entrée standard\n9 octets"));
    QCOMPARE(fixture.model()->index(2, HistoryModel::ResultColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Connexion impossible"));
    // Counts every run in the journal, here all four.
    QCOMPARE(fixture.control<QLabel>("countLabel")->text(), QStringLiteral("4 envois"));
}

void TestHistoryWindow::resultColours_data()
{
    QTest::addColumn<FaxResult>("result");
    QTest::addColumn<QColor>("colour");
    // Green and red are pinned by value. Orange is read from historyResultColor itself, and
    // resultColours checks what it must look like.
    const QColor green(0, 119, 0);
    const QColor red(204, 0, 0);
    const QColor orange = historyResultColor(FaxResult::Uncertain);
    QTest::newRow("sent: green") << FaxResult::Sent << green;
    QTest::newRow("quota: red") << FaxResult::QuotaReached << red;
    QTest::newRow("refused before the site: red") << FaxResult::Refused << red;
    QTest::newRow("rejected by the site: red") << FaxResult::Rejected << red;
    QTest::newRow("failed: red") << FaxResult::Failed << red;
    QTest::newRow("uncertain: orange") << FaxResult::Uncertain << orange;
    QTest::newRow("interrupted: orange") << FaxResult::Interrupted << orange;
}

void TestHistoryWindow::resultColours()
{
    QFETCH(FaxResult, result);
    QFETCH(QColor, colour);
    // Dark orange: neither of the other two, and readable on white.
    const QColor orange = historyResultColor(FaxResult::Uncertain);
    QVERIFY(orange != QColor(0, 119, 0) && orange != QColor(204, 0, 0));
    // Red above green above blue gives an orange-like hue. A lightness under 128 keeps it dark.
    QVERIFY(orange.red() > orange.green() && orange.green() > orange.blue() && orange.lightness() < 128);
    HistoryFixture fixture;
    // A single finished run with the row's outcome. It is the only row, so index 0 is that run.
    fixture.write({{QStringLiteral("0123456789"), QStringLiteral("-"), result, JournalEntry::Origin::Window, 10,
                    QString()}});
    fixture.open();
    QCOMPARE(fixture.model()->index(0, HistoryModel::ResultColumn).data(Qt::ForegroundRole).value<QColor>(), colour);
    // The table's wording comes from faxResultText, the same text other parts of the program get
    // for a result.
    QCOMPARE(fixture.model()->index(0, HistoryModel::ResultColumn).data().toString(), faxResultText(result));
}

void TestHistoryWindow::filters_data()
{
    // Each row gives text to type, a result item chosen in the combo box, and the document names
    // expected in the table from top to bottom. The four runs of filters() appear as relevé,
    // devis, Facture and bail, newest first.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("outcome");  // the combo box's item
    QTest::addColumn<QStringList>("documents");
    const QString every = QStringLiteral("Tous les résultats");
    QTest::newRow("nothing typed: every run") << QString() << every
        << QStringList{QStringLiteral("relevé.pdf"), QStringLiteral("devis.pdf"), QStringLiteral("Facture.pdf"),
                       QStringLiteral("bail.pdf")};
    // Lowercase with the accent kept. It matches the contact's name case-insensitively. Both bail
    // and devis match because +33 1 23 45 67 89 normalizes to the contact's number.
    QTest::newRow("a contact's name, other case") << QStringLiteral("étude") << every
        << QStringList{QStringLiteral("devis.pdf"), QStringLiteral("bail.pdf")};
    QTest::newRow("a document's name, other case") << QStringLiteral("FACTURE") << every
        << QStringList{QStringLiteral("Facture.pdf")};
    // The typed text has a space in it, so it matches the grouped display of 0298765432, not the
    // stored digits.
    QTest::newRow("a number as it reads") << QStringLiteral("02 98") << every
        << QStringList{QStringLiteral("Facture.pdf")};
    QTest::newRow("an accent") << QStringLiteral("relevé") << every << QStringList{QStringLiteral("relevé.pdf")};
    QTest::newRow("nothing matches") << QStringLiteral("Martin") << every << QStringList{};
    // Only the two runs sent successfully remain.
    QTest::newRow("one result") << QString() << QStringLiteral("envoyé")
        << QStringList{QStringLiteral("devis.pdf"), QStringLiteral("bail.pdf")};
    // An item the box offers that matches no run's result, so the table empties.
    QTest::newRow("a result no run has") << QString() << QStringLiteral("limite d'envoi atteinte") << QStringList{};
    QTest::newRow("text and result together") << QStringLiteral("étude") << QStringLiteral("envoyé")
        << QStringList{QStringLiteral("devis.pdf"), QStringLiteral("bail.pdf")};
    // Text and result combine: the contact's runs were never failures, so nothing remains.
    QTest::newRow("a name and a result it never had") << QStringLiteral("étude") << QStringLiteral("échec")
        << QStringList{};
}

void TestHistoryWindow::filters()
{
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    QFETCH(QStringList, documents);
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), fixture.document(QStringLiteral("bail.pdf"))),
                   {QStringLiteral("0298765432"), fixture.document(QStringLiteral("Facture.pdf")), FaxResult::Failed,
                    JournalEntry::Origin::CommandLine, 10, QString()},
                   sent(QStringLiteral("+33 1 23 45 67 89"), fixture.document(QStringLiteral("devis.pdf"))),
                   {QStringLiteral("0398765432"), fixture.document(QStringLiteral("relevé.pdf")),
                    FaxResult::Uncertain, JournalEntry::Origin::PrintQueue, 10, QString()}});
    // The contact is stored grouped in pairs while the runs are stored ungrouped, so the name
    // lookup must compare normalized numbers.
    fixture.addContact(QStringLiteral("Étude Dupont"), QStringLiteral("01 23 45 67 89"));
    fixture.open();
    auto *search = fixture.control<QLineEdit>("searchEdit");
    auto *box = fixture.control<QComboBox>("outcomeBox");
    QCOMPARE(search->placeholderText(), QStringLiteral("Rechercher un numéro, un nom, un document"));
    QCOMPARE(search->accessibleName(), QStringLiteral("Rechercher"));
    QCOMPARE(box->itemText(0), QStringLiteral("Tous les résultats"));
    // The "all results" item plus seven more, as many as the results listed in resultColours_data.
    QCOMPARE(box->count(), 8);

    // The box lists result texts verbatim, so findText locates the row's item. -1 means the
    // wording changed, and the failure message shows the text that was sought.
    const int item = box->findText(outcome);
    QVERIFY2(item >= 0, qPrintable(outcome));
    box->setFocus();
    box->setCurrentIndex(item);
    search->setFocus();
    // An empty string sends no keys, leaving only the combo box's filter in effect.
    typeText(search, typed);
    // Filtered as one types, once the typing pauses.
    QTRY_COMPARE(fixture.column(HistoryModel::DocumentColumn), documents);
    // The count label uses three forms: none gives "Aucun envoi", one gives "1 envoi", and n gives
    // "n envois".
    const QString count = documents.isEmpty() ? QStringLiteral("Aucun envoi")
        : documents.size() == 1 ? QStringLiteral("1 envoi")
                                : QStringLiteral("%1 envois").arg(documents.size());
    QCOMPARE(fixture.control<QLabel>("countLabel")->text(), count);
    // Back to everything when the field is emptied and every result chosen.
    search->clear();
    box->setCurrentIndex(0);
    // Waits again, since clearing the field also goes through the delayed filter.
    QTRY_COMPARE(fixture.model()->rowCount(), 4);
}

void TestHistoryWindow::runOfAnotherProcessAppears_data()
{
    // 1 writes a run before opening. 0 creates only the journal's folder. -1 leaves even the
    // folder missing, so the window must cope with a journal that appears later.
    QTest::addColumn<int>("before");  // 0: no journal, -1: not even its folder
    QTest::newRow("journal with a run") << 1;
    QTest::newRow("journal not made yet") << 0;
    QTest::newRow("journal's folder not made yet") << -1;
}

void TestHistoryWindow::runOfAnotherProcessAppears()
{
    QFETCH(int, before);
    HistoryFixture fixture;
    const QString bail = fixture.document(QStringLiteral("bail.pdf"));
    if (before > 0)
        fixture.write({sent(QStringLiteral("0123456789"), bail)});
    else if (before == 0)
        QVERIFY(QDir().mkpath(QFileInfo(fixture.journalPath()).absolutePath()));
    fixture.open();
    // qMax turns the setup code into the starting row count: 1, 0 or 0.
    QCOMPARE(fixture.model()->rowCount(), qMax(before, 0));

    // Written by a separate Journal while the window is open. The row can only appear if the
    // window notices the change, so the test polls.
    fixture.write({sent(QStringLiteral("0298765432"), bail)});
    QTRY_COMPARE(fixture.model()->rowCount(), qMax(before, 0) + 1);
    // The new run is the newest one, so it sits in row 0.
    QCOMPARE(fixture.column(HistoryModel::RecipientColumn).first(), QStringLiteral("02 98 76 54 32"));
    // And the next one, the journal's files being there now; a run finished later too.
    fixture.write({{QStringLiteral("0398765432"), bail, FaxResult::Interrupted, JournalEntry::Origin::CommandLine,
                    -1, QString()}});
    QTRY_COMPARE(fixture.model()->rowCount(), qMax(before, 0) + 2);
    {
        Journal journal(fixture.journalPath());
        // latest(1) returns the newest run, the one just written, which is row 0 in the window.
        const qint64 id = journal.latest(1).first().id;
        // Finishing from outside must update row 0's result in place. The row count is already
        // correct, so only the cell's text shows it.
        QVERIFY(journal.finish(id, FaxResult::Sent, QString(), Monday, 1500));
    }
    QTRY_COMPARE(fixture.model()->index(0, HistoryModel::ResultColumn).data().toString(), QStringLiteral("envoyé"));
    // A contact named in another window names the runs here.
    fixture.addContact(QStringLiteral("Cabinet Martin"), QStringLiteral("0298765432"));
    QTRY_COMPARE(fixture.model()->index(1, HistoryModel::RecipientColumn).data().toString(),
                 QStringLiteral("Cabinet Martin — 02 98 76 54 32"));
}

void TestHistoryWindow::newRunKeepsTheFilter()
{
    // The filter is set with setText, not typed. Then two runs arrive, one whose name contains
    // "bail" and one whose name does not.
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), fixture.document(QStringLiteral("bail.pdf")))});
    fixture.open();
    fixture.control<QLineEdit>("searchEdit")->setText(QStringLiteral("bail"));
    QTRY_COMPARE(fixture.control<QLabel>("countLabel")->text(), QStringLiteral("1 envoi"));
    fixture.write({sent(QStringLiteral("0298765432"), fixture.document(QStringLiteral("devis.pdf"))),
                   sent(QStringLiteral("0398765432"), fixture.document(QStringLiteral("bail 2.pdf")))});
    // The filter is applied to rows read after it was set: "bail 2.pdf" joins, "devis.pdf" stays
    // out, and the count follows.
    QTRY_COMPARE(fixture.control<QLabel>("countLabel")->text(), QStringLiteral("2 envois"));
    QCOMPARE(fixture.column(HistoryModel::DocumentColumn),
             (QStringList{QStringLiteral("bail 2.pdf"), QStringLiteral("bail.pdf")}));
}

void TestHistoryWindow::reloadKeepsTheSelection()
{
    HistoryFixture fixture;
    const QString bail = fixture.document(QStringLiteral("bail.pdf"));
    // Rows are 03, 02, 01 from the top, so row 1 is the 02 22 22 22 22 run.
    fixture.write({sent(QStringLiteral("0111111111"), bail), sent(QStringLiteral("0222222222"), bail),
                   sent(QStringLiteral("0333333333"), bail)});
    fixture.open();
    fixture.selectRow(1);  // 02 22 22 22 22
    fixture.write({sent(QStringLiteral("0444444444"), bail)});
    // A new run on top pushes the selected run down to row 2. Selection and current index must
    // follow the run, not stay on row number 1.
    QTRY_COMPARE(fixture.model()->rowCount(), 4);
    const QModelIndexList selected = fixture.view()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 2);
    QCOMPARE(fixture.view()->currentIndex().row(), 2);
    QCOMPARE(fixture.view()->currentIndex().siblingAtColumn(HistoryModel::RecipientColumn).data().toString(),
             QStringLiteral("02 22 22 22 22"));
}

void TestHistoryWindow::csvExportReadsBack()
{
    HistoryFixture fixture;
    // A file name containing a quote, a semicolon and a comma, so the CSV must quote it and double
    // the inner quote.
    const QString odd = fixture.document(QStringLiteral("devis \"final\"; v2, relu.pdf"));
    // Three runs, oldest first: a rejection from the command line with a two-line message and 2
    // pages, a standard-input send of 100 ms, and a refusal whose typed number starts with + and
    // whose message starts with =.
    fixture.write({{QStringLiteral("0123456789"), odd, FaxResult::Rejected, JournalEntry::Origin::CommandLine, 2500,
                    QStringLiteral("Le site a refusé le fax :\nNuméro « invalide »; réessayez"), 2},
                   sent(QStringLiteral("0298765432"), QStringLiteral("-"), 100),
                   {QStringLiteral("+33 9 99 99 99 9A"), odd, FaxResult::Refused, JournalEntry::Origin::Window, 0,
                    QStringLiteral("=HYPERLINK(\"http://example.com\";\"clic\")")}});
    // The contact's name contains the separator, so that field must also be quoted.
    fixture.addContact(QStringLiteral("Étude Dupont; associés"), QStringLiteral("0123456789"));
    fixture.open();
    const QString target = fixture.folder() + QStringLiteral("/export.csv");
    QStringList asked;
    // Replaces the save dialog. It records the title it was asked with and always answers with the
    // same target path.
    HistoryWindow::exportDialogHook.set([&](const QString &title) {
        asked.append(title);
        return target;
    });
    // The export takes every run the filter lets through, read or not.
    fixture.action("exportAction")->trigger();
    QCOMPARE(asked, QStringList{QStringLiteral("Exporter l'historique en CSV")});
    QVERIFY2(fixture.failures.isEmpty(), qPrintable(fixture.failures.join(QLatin1Char('\n'))));

    const QByteArray bytes = readAll(target);
    // The file must start with the three marker bytes checked above and end with CRLF. mid(3)
    // drops those bytes before parsing.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));  // Excel then reads UTF-8
    QVERIFY(bytes.endsWith("\r\n"));
    // Semicolons separate fields because durations use a comma as the decimal mark, as in "2,5".
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)), QLatin1Char(';'));
    // One header record plus the three runs.
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.at(0), (QStringList{QStringLiteral("Date"), QStringLiteral("Destinataire"),
                                         QStringLiteral("Numéro"), QStringLiteral("Document"),
                                         QStringLiteral("Chemin du document"), QStringLiteral("Résultat"),
                                         QStringLiteral("Message"), QStringLiteral("Durée (s)"),
                                         QStringLiteral("Origine"), QStringLiteral("Pages")}));
    // date1 to date3 are minutes 1 to 3. The export is newest first, so record 1 carries date3.
    const QString date1 = Monday.addSecs(60).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    const QString date2 = Monday.addSecs(120).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    const QString date3 = Monday.addSecs(180).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // What a spreadsheet would run as a formula begins with an apostrophe: the site's
    // words, a number typed with +.
    QCOMPARE(records.at(1), (QStringList{date3, QString(), QStringLiteral("'+33 9 99 99 99 9A"),
                                         QStringLiteral("devis \"final\"; v2, relu.pdf"), QDir::toNativeSeparators(odd),
                                         QStringLiteral("refusé avant l'envoi"),
                                         QStringLiteral("'=HYPERLINK(\"http://example.com\";\"clic\")"),
                                         QStringLiteral("0,0"), QStringLiteral("fenêtre"), QString()}));
    // Unlike the table, the export writes the number ungrouped and gives standard input in the
    // path field. 100 ms becomes "0,1".
    QCOMPARE(records.at(2), (QStringList{date2, QString(), QStringLiteral("0298765432"), QStringLiteral("document.pdf"),
                                         QStringLiteral("entrée standard"), QStringLiteral("envoyé"),
                                         QStringLiteral("Fax envoyé."), QStringLiteral("0,1"), QStringLiteral("fenêtre"),
                                         QString()}));
    // The oldest run. The message's line break survives inside a quoted field, 2500 ms gives
    // "2,5", and the pages field reads "2".
    QCOMPARE(records.at(3), (QStringList{date1, QStringLiteral("Étude Dupont; associés"), QStringLiteral("0123456789"),
                                         QStringLiteral("devis \"final\"; v2, relu.pdf"),
                                         QDir::toNativeSeparators(odd), QStringLiteral("refusé par le site"),
                                         QStringLiteral("Le site a refusé le fax :\nNuméro « invalide »; réessayez"),
                                         QStringLiteral("2,5"), QStringLiteral("ligne de commande"),
                                         QStringLiteral("2")}));
    // A field without a separator, a quote or a line break is written as it is.
    QVERIFY(bytes.contains(";envoyé;Fax envoyé.;\"0,1\";") || bytes.contains(";envoyé;Fax envoyé.;0,1;"));
}

void TestHistoryWindow::csvExportCancelledWritesNothing()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    fixture.open();
    // A list of the folder's contents before the export, compared afterwards to show that nothing
    // was written.
    const QStringList before = folderSnapshot(fixture.folder());
    // An empty path is how the hook reports that the save dialog was cancelled.
    HistoryWindow::exportDialogHook.set([](const QString &) { return QString(); });
    fixture.action("exportAction")->trigger();
    QCOMPARE(folderSnapshot(fixture.folder()), before);
    // A file that cannot be written says so.
    HistoryWindow::exportDialogHook.set(
        [&](const QString &) { return fixture.folder() + QStringLiteral("/nowhere/export.csv"); });
    fixture.action("exportAction")->trigger();
    QCOMPARE(fixture.failures.size(), 1);
    QVERIFY2(fixture.failures.first().startsWith(QStringLiteral("Impossible d'écrire le fichier ")),
             qPrintable(fixture.failures.first()));
}

void TestHistoryWindow::copyGivesTheSelectedRows()
{
    HistoryFixture fixture;
    const QString bail = fixture.document(QStringLiteral("bail.pdf"));
    // Rows from the top: 0333 (3 s, 1 page), 0222 (failed, with a line break and a tab in its
    // message), and 0111 (1 s).
    fixture.write({sent(QStringLiteral("0111111111"), bail, 1000),
                   {QStringLiteral("0222222222"), bail, FaxResult::Failed, JournalEntry::Origin::Window, 2000,
                    QStringLiteral("Ligne 1\nLigne\t2")},
                   sent(QStringLiteral("0333333333"), bail, 3000, 1)});
    fixture.open();
    QApplication::clipboard()->clear();
    // Row 2 becomes current, rows 0 and 1 are added, then row 1 is removed. The rows were selected
    // out of order, yet the copy is expected in table order.
    fixture.selectRow(2);
    fixture.view()->selectionModel()->select(fixture.model()->index(0, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fixture.view()->selectionModel()->select(fixture.model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fixture.view()->selectionModel()->select(fixture.model()->index(1, 0),
                                             QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // Ctrl+C on the table copies a header line and one line per selected row, cells separated by
    // tabs. The clipboard text ends with a newline, hence the last empty string after the split.
    QTest::keyClick(fixture.view(), Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    const auto date = [](int minute) {
        return Monday.addSecs(60 * minute).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    };
    // Numbers are copied ungrouped and paths in native form. An unknown page count leaves a
    // trailing empty cell.
    const QString path = QDir::toNativeSeparators(bail);
    QCOMPARE(lines, (QStringList{
        QStringLiteral("Date\tDestinataire\tNuméro\tDocument\tChemin du document\tRésultat\tMessage\tDurée (s)\tOrigine"
                       "\tPages"),
        QStringLiteral("%1\t\t0333333333\tbail.pdf\t%2\tenvoyé\tFax envoyé.\t3,0\tfenêtre\t1").arg(date(3), path),
        QStringLiteral("%1\t\t0111111111\tbail.pdf\t%2\tenvoyé\tFax envoyé.\t1,0\tfenêtre\t").arg(date(1), path),
        QString()}));
    // A line break or a tab in a cell would start a row or a cell of its own.
    fixture.selectRow(1);
    fixture.action("copyAction")->trigger();
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("\téchec\tLigne 1 Ligne 2\t2,0\t")));
    // Pasted into a spreadsheet, the site's words run nothing either.
    fixture.write({{QStringLiteral("0444444444"), bail, FaxResult::Rejected, JournalEntry::Origin::Window, 10,
                    QStringLiteral("@SUM(1+1)")}});
    QTRY_COMPARE(fixture.model()->rowCount(), 4);
    fixture.selectRow(0);
    fixture.action("copyAction")->trigger();
    QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("\trefusé par le site\t'@SUM(1+1)\t")),
             qPrintable(QApplication::clipboard()->text()));
}

void TestHistoryWindow::openDocument_data()
{
    // "kept" leaves the file in place, "deleted" removes it after the run is written, and "-" is a
    // standard-input run with no file at all.
    QTest::addColumn<QString>("document");  // "kept", "deleted" or "-"
    QTest::addColumn<bool>("enabled");
    QTest::newRow("document still there") << QStringLiteral("kept") << true;
    QTest::newRow("document deleted since") << QStringLiteral("deleted") << false;
    QTest::newRow("standard input") << QStringLiteral("-") << false;
}

void TestHistoryWindow::openDocument()
{
    QFETCH(QString, document);
    QFETCH(bool, enabled);
    HistoryFixture fixture;
    // A standard-input run stores "-" as its path. The other rows get a real 9-byte file.
    const QString path = document == QLatin1String("-") ? document : fixture.document(QStringLiteral("bail.pdf"));
    fixture.write({sent(QStringLiteral("0123456789"), path)});
    if (document == QLatin1String("deleted"))
        QVERIFY(QFile::remove(path));
    QStringList opened;
    // Replaces opening the document in an external program. It records the path it receives and
    // reports success.
    HistoryWindow::openDocumentHook.set([&](const QString &shown) {
        opened.append(shown);
        return true;
    });
    fixture.open();
    fixture.selectRow(0);
    QCOMPARE(fixture.action("openAction")->isEnabled(), enabled);
    QCOMPARE(fixture.control<QPushButton>("openButton")->isEnabled(), enabled);
    // The shortcut is pressed even when the action is disabled. An empty list then shows that
    // Ctrl+O does nothing without a file to open.
    QTest::keyClick(fixture.view(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opened, enabled ? QStringList{path} : QStringList{});
}

void TestHistoryWindow::resendOnlyAsks_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("key");  // with Ctrl, or Enter alone
    // The key is stored as an int. Key_R is pressed with Ctrl, Key_Return alone.
    QTest::newRow("Ctrl+R") << QStringLiteral("kept") << int(Qt::Key_R);
    QTest::newRow("Enter on the row") << QStringLiteral("kept") << int(Qt::Key_Return);
    QTest::newRow("document gone: the number still") << QStringLiteral("deleted") << int(Qt::Key_R);
    QTest::newRow("standard input: no document") << QStringLiteral("-") << int(Qt::Key_R);
}

void TestHistoryWindow::resendOnlyAsks()
{
    QFETCH(QString, document);
    QFETCH(int, key);
    HistoryFixture fixture;
    const QString path = document == QLatin1String("-") ? document : fixture.document(QStringLiteral("bail.pdf"));
    // Two runs, so row 1 is the older one, typed as +33 1 23 45 67 89.
    fixture.write({sent(QStringLiteral("+33 1 23 45 67 89"), path), sent(QStringLiteral("0298765432"), path)});
    if (document == QLatin1String("deleted"))
        QVERIFY(QFile::remove(path));
    fixture.open();
    // The spy is set up before selecting, so it counts only the request made by the key press.
    QSignalSpy asked(fixture.window.get(), &HistoryWindow::resendRequested);
    const QStringList before = folderSnapshot(fixture.folder());
    fixture.selectRow(1);
    if (key == Qt::Key_Return)
        QTest::keyClick(fixture.view(), Qt::Key_Return);
    else
        QTest::keyClick(fixture.view(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(asked.size(), 1);
    // The first argument is the normalized number, not the typed text. The second lists the
    // documents: empty for standard input, and the path even when the file has been deleted.
    QCOMPARE(asked.first().at(0).toString(), QStringLiteral("0123456789"));
    QCOMPARE(asked.first().at(1).toStringList(), document == QLatin1String("-") ? QStringList() : QStringList{path});
    // Nothing else: no run written, no file touched, the window still open.
    QCOMPARE(folderSnapshot(fixture.folder()), before);
    // Still two runs, so resending only asks for a new send and writes nothing itself.
    QCOMPARE(Journal(fixture.journalPath()).historyCount({}), 2);
    QVERIFY(fixture.window->isVisible());
    QVERIFY(fixture.failures.isEmpty());
}

void TestHistoryWindow::nameThisNumber_data()
{
    QTest::addColumn<bool>("known");
    QTest::newRow("a number of no contact: a new one") << false;
    QTest::newRow("a contact's number: that contact edited") << true;
}

// One standard-input run typed in the international form. When known is true, a contact already
// holds its normalized number.
void TestHistoryWindow::nameThisNumber()
{
    QFETCH(bool, known);
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("+33 1 23 45 67 89"), QStringLiteral("-"))});
    if (known)
        fixture.addContact(QStringLiteral("Dupont"), QStringLiteral("0123456789"));
    fixture.open();
    fixture.selectRow(0);
    QList<Contact> shown;
    QStringList messages;
    // Stands in for the contact dialog. It receives the prefilled contact and a message, and
    // returns a copy with a new name, as if the user had entered it and confirmed.
    ContactDialog::testHook = [&](const Contact &contact, const QString &message) -> std::optional<Contact> {
        shown.append(contact);
        messages.append(message);
        Contact typed = contact;
        typed.name = QStringLiteral("Étude Dupont");
        return typed;
    };
    fixture.control<QPushButton>("nameButton")->click();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(messages, QStringList{known ? QStringLiteral("Modifier le contact") : QStringLiteral("Nouveau contact")});
    // The dialog receives the number grouped in pairs, as the table shows it.
    QCOMPARE(shown.first().number, QStringLiteral("01 23 45 67 89"));
    // An unknown number opens a contact with no name. A known one opens with that contact's
    // current name.
    QCOMPARE(shown.first().name, known ? QStringLiteral("Dupont") : QString());
    // The row shows the new name immediately, with no write from another process needed.
    QCOMPARE(fixture.model()->index(0, HistoryModel::RecipientColumn).data().toString(),
             QStringLiteral("Étude Dupont — 01 23 45 67 89"));
    const QList<Contact> contacts = Journal(fixture.journalPath()).contacts();
    // One contact either way: a known number edits the existing contact rather than adding a
    // second one.
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(contacts.first().name, QStringLiteral("Étude Dupont"));
}

void TestHistoryWindow::layoutKeptInItsOwnSection()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    // Another section already in the file, with CRLF line ends. The window must add its own
    // section and keep these bytes at the start unchanged.
    const QByteArray connection = "[Connection]\r\nLogin=0123456789\r\nFax=01 47 20 00 01\r\nPassword=abc\r\n";
    writeAll(fixture.settingsPath(), connection);
    HistoryWindow *window = fixture.open();
    window->resize(840, 430);
    // Changes that the window should save when it closes and restore on the next open.
    fixture.view()->setColumnWidth(HistoryModel::RecipientColumn, 333);
    QVERIFY(window->close());
    const QByteArray saved = readAll(fixture.settingsPath());
    QVERIFY2(saved.startsWith(connection), saved.constData());
    QVERIFY(saved.contains("[HistoryWindow]"));
    QVERIFY(saved.contains("Geometry="));
    QVERIFY(saved.contains("Columns="));

    fixture.open();
    // The second open reads the size and the column width written by the first close.
    QCOMPARE(fixture.window->size(), QSize(840, 430));
    QCOMPARE(fixture.view()->columnWidth(HistoryModel::RecipientColumn), 333);
    // A settings file that cannot be written never holds the window open.
    fixture.window->close();
    // A folder in place of the settings file makes saving fail. close() must still return true and
    // hide the window.
    QFile::remove(fixture.settingsPath());
    QVERIFY(QDir().mkpath(fixture.settingsPath()));  // a folder in its place
    fixture.open();
    QVERIFY(fixture.window->close());
    QVERIFY(!fixture.window->isVisible());
}

void TestHistoryWindow::missingJournalCreatesNothing()
{
    HistoryFixture fixture;
    // No run is written, so neither the journal nor its data folder exists, and the folder list
    // taken here is compared again at the end.
    const QStringList before = folderSnapshot(fixture.folder());
    HistoryWindow *window = fixture.open();
    QCOMPARE(fixture.model()->rowCount(), 0);
    QCOMPARE(fixture.control<QLabel>("countLabel")->text(), QStringLiteral("Aucun envoi"));
    // With no rows, none of these actions is enabled.
    for (const char *name : {"openAction", "resendAction", "copyAction", "exportAction", "nameAction"})
        QVERIFY2(!fixture.action(name)->isEnabled(), name);
    // Filtering by text and by result, then waiting past the typing pause, gives any delayed read
    // its chance to touch the journal.
    QTest::keyClicks(fixture.control<QLineEdit>("searchEdit"), QStringLiteral("dupont"));
    fixture.control<QComboBox>("outcomeBox")->setCurrentIndex(2);
    QTest::qWait(400);
    window->close();
    QCOMPARE(folderSnapshot(fixture.folder()), before);
    // Neither the journal nor its folder may be created, not even by closing.
    QVERIFY(!QFileInfo::exists(QFileInfo(fixture.journalPath()).absolutePath()));
}

void TestHistoryWindow::escapeCloses()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    HistoryWindow *window = fixture.open();
    // Escape is sent to the table, not the window, so the table must not keep the key for itself.
    fixture.view()->setFocus();
    QVERIFY(window->isVisible());
    QTest::keyClick(fixture.view(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    // The fixture never writes the settings file, so its existence shows that closing with Escape
    // saved the layout.
    QVERIFY(QFileInfo::exists(fixture.settingsPath()));  // saved as it closed
}

void TestHistoryWindow::manyRunsReadAPageAtATime()
{
    HistoryFixture fixture;
    // One run written through Journal so that the file and its tables exist before the raw
    // inserts.
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    // Written straight into the file, as a year of sends would have left it.
    {
        // A named connection of its own, separate from both the Journal and the window.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bulk"));
        db.setDatabaseName(fixture.journalPath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        QVERIFY(query.prepare(QStringLiteral(
            "INSERT INTO runs (started_at, origin, login, recipient_typed, recipient_sent, hide_sender, document_path, "
            "document_name, outcome) VALUES (?, 'window', '0123456789', ?, ?, 1, '-', 'a.pdf', 'sent')")));
        // Start times of Monday plus one day plus i seconds make all 1000 runs newer than the
        // first one, each newer than the last. Numbers go from 0100000000 at i = 0 to 0100000999
        // at i = 999.
        for (int i = 0; i < 1000; ++i) {
            query.addBindValue(Monday.addDays(1).addSecs(i).toString(Qt::ISODateWithMs));
            query.addBindValue(QStringLiteral("0%1").arg(100000000 + i));
            query.addBindValue(QStringLiteral("0%1").arg(100000000 + i));
            QVERIFY(query.exec());
        }
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
        query.finish();
        db.close();
    }
    // Removed only after the block has destroyed every QSqlDatabase and QSqlQuery on it. Qt warns
    // when a connection still in use is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("bulk"));
    fixture.open();
    // Only one page is read when the window opens. The count label must still report all 1001
    // runs, the 1000 inserted plus the first.
    QCOMPARE(fixture.model()->rowCount(), HistoryModel::PageSize);
    QCOMPARE(fixture.control<QLabel>("countLabel")->text(), QStringLiteral("1\u202F001 envois"));  // French groups digits with a narrow space
    // Row 0 is the newest run, i = 999, shown grouped.
    QCOMPARE(fixture.column(HistoryModel::RecipientColumn).first(), QStringLiteral("01 00 00 09 99"));
    // Scrolling to the end reads the next pages, in order.
    fixture.view()->scrollToBottom();
    QTRY_VERIFY(fixture.model()->rowCount() > HistoryModel::PageSize);
    // Fetches the remaining pages directly until the model reports none left.
    while (fixture.model()->canFetchMore({}))
        fixture.model()->fetchMore({});
    // Newest first, row 999 is i = 0. Row 1000 is the run written through Journal.
    QCOMPARE(fixture.model()->rowCount(), 1001);
    QCOMPARE(fixture.model()->index(999, HistoryModel::RecipientColumn).data().toString(),
             QStringLiteral("01 00 00 00 00"));
}

void TestHistoryWindow::tabGoesRoundTheWindow()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), fixture.document(QStringLiteral("bail.pdf")))});
    fixture.open();
    fixture.control<QLineEdit>("searchEdit")->setFocus();
    QStringList visited;
    // Records the focused control before each of nine Tab presses. The table appears once, and the
    // ninth press must bring focus back to the search field.
    for (int i = 0; i < 9; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Tab leaves the table rather than moving from cell to cell.
    QCOMPARE(visited, (QStringList{QStringLiteral("searchEdit"), QStringLiteral("outcomeBox"),
                                   QStringLiteral("historyView"), QStringLiteral("openButton"),
                                   QStringLiteral("resendButton"), QStringLiteral("copyButton"),
                                   QStringLiteral("exportButton"), QStringLiteral("nameButton"),
                                   QStringLiteral("closeButton")}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("searchEdit"));
}

void TestHistoryWindow::everyControlNamed()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    HistoryWindow *window = fixture.open();
    QStringList unnamed;
    // Only controls that take focus and are visible in the window are checked. Each must have a
    // non-empty accessible name, and each failure is listed as its object name and class.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).isEmpty())
            unnamed.append(widget->objectName() + QLatin1Char(' ') + QLatin1String(widget->metaObject()->className()));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // The labels lead to their fields with Alt and their letter.
    QStringList buddies;
    // Labels with a buddy, in the order findChildren returns them. The & before a letter makes Alt
    // with that letter move focus to the buddy.
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->buddy())
            buddies.append(label->text() + QStringLiteral(" -> ") + label->buddy()->objectName());
    }
    QCOMPARE(buddies, (QStringList{QStringLiteral("Rec&hercher : -> searchEdit"),
                                   QStringLiteral("Résu&ltat : -> outcomeBox")}));
}

void TestHistoryWindow::unreadableJournalSaysSo()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    {
        // A connection of its own sets user_version to 99 before the window opens. The exec result
        // is not checked.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("later"));
        db.setDatabaseName(fixture.journalPath());
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=99"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("later"));
    // The file's bytes before opening, compared after closing, to show the window neither converts
    // nor writes the file it cannot read.
    const QByteArray before = readAll(fixture.journalPath());
    fixture.open();
    QCOMPARE(fixture.model()->rowCount(), 0);
    // No rows, and the count label gives the reason with the native path of the file.
    QCOMPARE(fixture.control<QLabel>("countLabel")->text(),
             QStringLiteral("Historique illisible : le fichier %1 vient d'une version plus récente de Zirired")
                 .arg(QDir::toNativeSeparators(fixture.journalPath())));
    fixture.window->close();
    QCOMPARE(readAll(fixture.journalPath()), before);
}

void TestHistoryWindow::idleWindowReadsNothing()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"))});
    fixture.open();
    // The second lambda writes a run through a separate Journal. The first only reads the ten
    // latest runs.
    const auto write = [&] { fixture.write({sent(QStringLiteral("0298765432"), QStringLiteral("-"))}); };
    verifyWatcherMovesOnlyForWrites(fixture.window.get(), [&] { Journal(fixture.journalPath()).latest(10); }, write);
}

void TestHistoryWindow::severalDocumentsShownAndFound_data()
{
    // Each row gives the names of several documents sent as one run, their page count, the text
    // the Document column should show, and text that matches a later document's name.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("searched");  // the name of a document but the first
    // The search text is uppercase with accents, so matching ignores case but keeps accents.
    QTest::newRow("two documents") << QStringList{QStringLiteral("lettre.odt"), QStringLiteral("Annexe été.jpg")} << 4
                                   << QStringLiteral("lettre.odt + 1 autre") << QStringLiteral("ANNEXE ÉTÉ");
    QTest::newRow("three documents, the pages unknown")
        << QStringList{QStringLiteral("lettre.odt"), QStringLiteral("plan.png"), QStringLiteral("devis.pdf")} << -1
        << QStringLiteral("lettre.odt + 2 autres") << QStringLiteral("devis");
}

void TestHistoryWindow::severalDocumentsShownAndFound()
{
    QFETCH(QStringList, names);
    QFETCH(int, pages);
    QFETCH(QString, shown);
    QFETCH(QString, searched);
    HistoryFixture fixture;
    // document() creates no folders, so the subfolder is made first.
    QVERIFY(QDir().mkpath(fixture.folder() + QStringLiteral("/Dossier Martin")));
    QStringList paths;
    for (const QString &name : names)
        paths.append(fixture.document(QStringLiteral("Dossier Martin/") + name));
    // The paths are joined by line breaks, as Run::document expects. siteName gives the name of
    // the single file the site received.
    Run several = sent(QStringLiteral("0123456789"), paths.join(QLatin1Char('\n')), 2000, pages);
    several.siteName = QStringLiteral("lettre.pdf");
    // The second run's file carries the folder's name. Searching that word must find it alone,
    // although every path of the first run passes through that folder.
    fixture.write({several, sent(QStringLiteral("0298765432"), fixture.document(QStringLiteral("Dossier Martin.pdf")))});
    fixture.open();

    // Row 0 is the single file, the newer run. Row 1 shows the first name and how many others
    // there are, with the plural taken after 2.
    QCOMPARE(fixture.column(HistoryModel::DocumentColumn), (QStringList{QStringLiteral("Dossier Martin.pdf"), shown}));
    // Only the several-document run may show pages, and only when its count is known.
    QCOMPARE(fixture.column(HistoryModel::PagesColumn),
             (QStringList{QString(), pages < 0 ? QString() : QString::number(pages)}));
    // Every path in the tooltip, one a line, then the size of what the site got.
    QStringList shownPaths;
    for (const QString &path : paths)
        shownPaths.append(QDir::toNativeSeparators(path));
    QCOMPARE(fixture.model()->index(1, HistoryModel::DocumentColumn).data(Qt::ToolTipRole).toString(),
             shownPaths.join(QLatin1Char('\n')) + QStringLiteral("\n9 octets"));

    // Found by any of its documents' names, not by their folder's.
    auto *search = fixture.control<QLineEdit>("searchEdit");
    search->setFocus();
    typeText(search, searched);
    // A document other than the first is enough to find the run, and the count label follows.
    QTRY_COMPARE(fixture.column(HistoryModel::DocumentColumn), QStringList{shown});
    QCOMPARE(fixture.control<QLabel>("countLabel")->text(), QStringLiteral("1 envoi"));
    search->clear();
    typeText(search, QStringLiteral("martin"));
    QTRY_COMPARE(fixture.column(HistoryModel::DocumentColumn), QStringList{QStringLiteral("Dossier Martin.pdf")});

    // Sent again: every document, in order, for the form to take.
    search->clear();
    // The table is unfiltered again, so row 1 is the several-document run.
    QTRY_COMPARE(fixture.model()->rowCount(), 2);
    QSignalSpy asked(fixture.window.get(), &HistoryWindow::resendRequested);
    fixture.selectRow(1);
    QTest::keyClick(fixture.view(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(asked.size(), 1);
    // The resend request carries every path in the order they were written.
    QCOMPARE(asked.first().at(1).toStringList(), paths);

    // Exported: the name the site got, every path, the pages last.
    const QString target = fixture.folder() + QStringLiteral("/export.csv");
    HistoryWindow::exportDialogHook.set([&](const QString &) { return target; });
    fixture.action("exportAction")->trigger();
    // Records are the header, the single-file run, then the several-document run at index 2 with
    // all ten fields.
    const QList<QStringList> records = parseCsv(QString::fromUtf8(readAll(target).mid(3)), QLatin1Char(';'));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(2).size(), 10);
    // Field 3 is the name the site got, field 4 every native path on its own line within one
    // field, and field 9 the pages.
    QCOMPARE(records.at(2).at(3), QStringLiteral("lettre.pdf"));
    QCOMPARE(records.at(2).at(4), shownPaths.join(QLatin1Char('\n')));
    QCOMPARE(records.at(2).at(9), pages < 0 ? QString() : QString::number(pages));
}

void TestHistoryWindow::eachDocumentOpened_data()
{
    // One flag per document of a single run, in order. The rows have three, three and two
    // documents.
    QTest::addColumn<QList<bool>>("kept");  // each document's, in order
    QTest::newRow("all there") << QList<bool>{true, true, true};
    QTest::newRow("the first deleted since") << QList<bool>{false, true, true};
    QTest::newRow("all deleted since") << QList<bool>{false, false};
}

void TestHistoryWindow::eachDocumentOpened()
{
    QFETCH(QList<bool>, kept);
    HistoryFixture fixture;
    QStringList paths;
    QStringList left;
    // Every file is created before the run is written, so the run records all their paths.
    for (int i = 0; i < kept.size(); ++i)
        paths.append(fixture.document(QStringLiteral("piece %1.pdf").arg(i + 1)));
    fixture.write({sent(QStringLiteral("0123456789"), paths.join(QLatin1Char('\n')))});
    // Files flagged false are removed after the run is written. left keeps the surviving paths in
    // their original order.
    for (int i = 0; i < kept.size(); ++i) {
        if (kept.at(i))
            left.append(paths.at(i));
        else
            QVERIFY(QFile::remove(paths.at(i)));
    }
    QStringList opened;
    HistoryWindow::openDocumentHook.set([&](const QString &shown) {
        opened.append(shown);
        return true;
    });
    fixture.open();
    fixture.selectRow(0);
    // Open is enabled while at least one document remains. Ctrl+O must open each survivor in order
    // and skip the deleted ones.
    QCOMPARE(fixture.action("openAction")->isEnabled(), !left.isEmpty());
    QTest::keyClick(fixture.view(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opened, left);
}

void TestHistoryWindow::layoutOfAnEarlierVersionGetsThePages()
{
    HistoryFixture fixture;
    fixture.write({sent(QStringLiteral("0123456789"), QStringLiteral("-"), 1000, 2)});
    // The width the window gives the pages of itself.
    fixture.open();
    // The width the window gives the pages column when no layout has been saved, recorded to
    // compare with later.
    const int pagesWidth = fixture.view()->columnWidth(HistoryModel::PagesColumn);
    QVERIFY(pagesWidth > 0);
    // Destroyed without close() here. The settings file is written over by hand just below.
    fixture.window.reset();

    // The columns as a window of six saved them, the pages not among them.
    QStandardItemModel six(0, 6);
    QTableView earlier;
    earlier.setModel(&six);
    earlier.horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {150, 333, 222, 171, 66, 110};
    for (int column = 0; column < 6; ++column)
        earlier.setColumnWidth(column, widths[column]);
    // Only the Columns key of the window's section is written: the header state in base64,
    // followed by CRLF.
    writeAll(fixture.settingsPath(), "[HistoryWindow]\r\nColumns=" + earlier.horizontalHeader()->saveState().toBase64()
                                         + "\r\n");

    fixture.open();
    const QHeaderView *header = fixture.view()->horizontalHeader();
    // Only the first five widths are compared.
    for (int column = 0; column < 5; ++column)
        QCOMPARE(fixture.view()->columnWidth(column), widths[column]);
    // With the old state applied, the visual order must still come out as Date, Recipient,
    // Document, Pages, Result, Duration, Origin, so Origin sits at visual index 6.
    QCOMPARE(header->visualIndex(HistoryModel::PagesColumn), header->visualIndex(HistoryModel::DocumentColumn) + 1);
    QCOMPARE(header->visualIndex(HistoryModel::ResultColumn), header->visualIndex(HistoryModel::PagesColumn) + 1);
    QCOMPARE(header->visualIndex(HistoryModel::OriginColumn), HistoryModel::ColumnCount - 1);
    // Pages had no width in the old state, so it gets the same default width as a window with no
    // saved layout.
    QCOMPARE(fixture.view()->columnWidth(HistoryModel::PagesColumn), pagesWidth);

    // Saved again with the pages, and their width as the user leaves it.
    fixture.view()->setColumnWidth(HistoryModel::PagesColumn, 77);
    QVERIFY(fixture.window->close());
    fixture.open();
    QCOMPARE(fixture.view()->columnWidth(HistoryModel::PagesColumn), 77);
    QCOMPARE(fixture.view()->columnWidth(HistoryModel::RecipientColumn), 333);
    QCOMPARE(fixture.view()->horizontalHeader()->visualIndex(HistoryModel::PagesColumn),
             fixture.view()->horizontalHeader()->visualIndex(HistoryModel::DocumentColumn) + 1);
}

// Creates the QApplication that the widget tests need and runs every slot. The .moc include is
// required because the test class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
