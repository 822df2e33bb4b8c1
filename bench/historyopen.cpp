// Measures the history window on a journal of many runs, for bench/run.
//
//   historyopen RUNS [ROWS] : builds a journal of ROWS runs (default 100000) in one
//                             transaction, then RUNS times opens the history window on it
//                             and waits for its table's first paint; then searches it.
//
// Results go to stdout, one line each, in milliseconds: "build-ms X", then per run
// "open-ms X" (constructor to the table's first paint with rows), "search-ms X" (a
// word searched, to the repaint), "search-accent-ms X" (the same for a word with an
// accent), "outcome-ms X" (one result chosen, to the repaint),
// and "rows-read N" (the rows the window read to show its first page).
#include "gui/HistoryModel.h"
#include "gui/HistoryWindow.h"
#include "journal/Journal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void out(const char *name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "historyopen: %s\n", qPrintable(why));
    std::exit(1);
}

const char *const Documents[] = {"bail.pdf", "facture décembre.pdf", "devis.pdf", "contrat notaire.pdf",
                                 "relevé.pdf", "attestation.pdf", "courrier.pdf"};
const char *const Outcomes[] = {"sent", "sent", "sent", "sent", "sent", "sent", "failed", "uncertain",
                                "rejected", "quota", "refused", "interrupted"};

// A journal as years of sends leave it: the schema made by the journal itself (its
// first contact), the runs written straight into the file in one transaction.
void buildJournal(const QString &path, int rows)
{
    Journal journal(path);
    for (int i = 0; i < 100; ++i) {
        const Contact contact{0, QStringLiteral("Contact %1 Dupont").arg(i), QStringLiteral("01%1").arg(10000000 + i * 7),
                              QString()};
        if (!journal.addContact(contact))
            fail(journal.errorString());
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bulk"));
        db.setDatabaseName(path);
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery query(db);
        query.exec(QStringLiteral("BEGIN"));
        query.prepare(QStringLiteral(
            "INSERT INTO runs (started_at, ended_at, origin, login, recipient_typed, recipient_sent, hide_sender, "
            "document_path, document_name, document_size, document_sha256, outcome, last_status, duration_ms) "
            "VALUES (?, ?, ?, '0123456789', ?, ?, 1, ?, ?, 48213, NULL, ?, ?, ?)"));
        const QDateTime start(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < rows; ++i) {
            const QDateTime at = start.addSecs(qint64(i) * 900);
            const QString number = QStringLiteral("01%1").arg(10000000 + (i % 2000) * 7);
            const QString document = QString::fromUtf8(Documents[i % 7]);
            query.addBindValue(at.toString(Qt::ISODateWithMs));
            query.addBindValue(at.addSecs(5).toString(Qt::ISODateWithMs));
            query.addBindValue(i % 3 == 0 ? QStringLiteral("command-line") : QStringLiteral("window"));
            query.addBindValue(number);
            query.addBindValue(number);
            query.addBindValue(QStringLiteral("/home/marie/Documents/") + document);
            query.addBindValue(document);
            query.addBindValue(QString::fromLatin1(Outcomes[i % 12]));
            query.addBindValue(QStringLiteral("Fax envoyé."));
            query.addBindValue(4000 + i % 5000);
            if (!query.exec())
                fail(query.lastError().text());
        }
        if (!query.exec(QStringLiteral("COMMIT")))
            fail(query.lastError().text());
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bulk"));
}

// Waits for the widget's next paint; fails after ten seconds.
class PaintWaiter : public QObject {
public:
    explicit PaintWaiter(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    void wait()
    {
        if (m_painted)
            return;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
        limit.start(10000);
        if (m_loop.exec() != 0)
            fail(QStringLiteral("the table was never painted"));
    }
    void reset() { m_painted = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_painted = true;
            m_loop.quit();
        }
        return false;
    }

private:
    QWidget *m_widget;
    QEventLoop m_loop;
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    QTemporaryDir dir;
    const QString journalPath = dir.filePath(QStringLiteral("journal.sqlite"));
    const QString settingsPath = dir.filePath(QStringLiteral("zirired.ini"));
    QElapsedTimer clock;
    clock.start();
    buildJournal(journalPath, rows);
    out("build-ms", clock.nsecsElapsed() / 1e6);

    for (int run = 0; run < runs; ++run) {
        clock.restart();
        auto window = std::make_unique<HistoryWindow>(journalPath, settingsPath);
        auto *view = window->findChild<QTableView *>(QStringLiteral("historyView"));
        PaintWaiter painted(view->viewport());
        window->show();
        painted.wait();
        out("open-ms", clock.nsecsElapsed() / 1e6);
        if (window->model()->rowCount() == 0 || window->model()->totalCount() != rows)
            fail(QStringLiteral("the window shows %1 of %2 runs").arg(window->model()->totalCount()).arg(rows));
        out("rows-read", window->model()->rowCount());

        auto *search = window->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
        painted.reset();
        clock.restart();
        search->setText(QStringLiteral("contact 42"));
        emit search->returnPressed();
        painted.wait();
        out("search-ms", clock.nsecsElapsed() / 1e6);
        if (window->model()->totalCount() == 0)
            fail(QStringLiteral("the search found nothing"));

        // A letter beyond ASCII: SQLite's LIKE folds none, the search goes another way.
        painted.reset();
        clock.restart();
        search->setText(QStringLiteral("RELEVÉ"));
        emit search->returnPressed();
        painted.wait();
        out("search-accent-ms", clock.nsecsElapsed() / 1e6);
        if (window->model()->totalCount() == 0)
            fail(QStringLiteral("the search with an accent found nothing"));

        search->clear();
        emit search->returnPressed();
        auto *outcome = window->findChild<QComboBox *>(QStringLiteral("outcomeBox"));
        painted.reset();
        clock.restart();
        outcome->setCurrentIndex(outcome->findText(QStringLiteral("échec")));
        painted.wait();
        out("outcome-ms", clock.nsecsElapsed() / 1e6);
        window->hide();  // never closed: the settings file is no part of the figure
    }
    return 0;
}
