#pragma once
// For the windows that follow the journal (history, address book): their watcher
// moves for a write to the journal, once, and for nothing else: not for the window's
// own reads, nor for another program's. Header-only: it needs the window's layer.
#include "gui/JournalWatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

inline void verifyWatcherMovesOnlyForWrites(QObject *window, const std::function<void()> &readElsewhere,
                                            const std::function<void()> &write)
{
    auto *watcher = window->findChild<JournalWatcher *>();
    QVERIFY(watcher);
    QSignalSpy changed(watcher, &JournalWatcher::changed);
    // Its own reads leave nothing to see: once settled, it stays still.
    QTest::qWait(500);
    changed.clear();
    QTest::qWait(500);
    QCOMPARE(changed.size(), 0);
    // Nor does another program that only reads, as zirired --journal does.
    readElsewhere();
    QTest::qWait(500);
    QCOMPARE(changed.size(), 0);
    write();
    QTRY_VERIFY(changed.size() >= 1);
    QTest::qWait(500);
    const qsizetype afterWrite = changed.size();
    QTest::qWait(500);
    QCOMPARE(changed.size(), afterWrite);
}
