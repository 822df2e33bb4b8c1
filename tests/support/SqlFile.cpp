/*
 * Opens the SQLite file through a new connection for each call, runs the statements in order and
 * keeps the rows of the last one.
 */
#include "support/SqlFile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

QStringList sqlOn(const QString &path, const QStringList &statements)
{
    // The counter gives each call its own connection name, so no two calls share one.
    static int count = 0;
    const QString name = QStringLiteral("raw-%1").arg(++count);
    QStringList rows;
    bool done = true;
    QString problem;
    {
        // db and query live in this block, so both are gone before removeDatabase(), which expects
        // the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        done = db.open();
        problem = db.lastError().text();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (!done)
                break;
            // Rows are cleared for each statement, so only the last statement's rows are returned.
            // A row (1, NULL, 'a') gives "1|NULL|a".
            rows.clear();
            done = query.exec(statement);
            problem = statement + QStringLiteral(": ") + query.lastError().text();
            while (done && query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i)
                    values.append(query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
                rows.append(values.join(QLatin1Char('|')));
            }
            query.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // QVERIFY2 returns no value, so it runs inside a lambda within this function that returns a
    // list; on failure the test is marked failed and the rows are still returned.
    [&] { QVERIFY2(done, qPrintable(problem)); }();
    return rows;
}
