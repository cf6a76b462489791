#include <QtTest>
class Tstwindow : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(Tstwindow)
#include "tst_window.moc"
