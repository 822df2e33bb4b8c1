#include <QTest>

class TestMisuse : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestMisuse)
#include "tst_misuse.moc"
