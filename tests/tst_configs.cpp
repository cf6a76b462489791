#include <QtTest>
class Tstconfigs : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(Tstconfigs)
#include "tst_configs.moc"
