#include <QTest>

class TestSiteFaults : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestSiteFaults)
#include "tst_sitefaults.moc"
