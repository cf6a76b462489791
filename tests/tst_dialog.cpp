#include <QtTest>
class Tstdialog : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};
QTEST_MAIN(Tstdialog)
#include "tst_dialog.moc"
