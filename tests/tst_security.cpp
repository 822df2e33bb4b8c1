#include <QTest>

class TestSecurity : public QObject {
    Q_OBJECT
};

QTEST_MAIN(TestSecurity)
#include "tst_security.moc"
