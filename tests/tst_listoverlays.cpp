#include <QTest>
class tst_Empty : public QObject { Q_OBJECT };
QTEST_MAIN(tst_Empty)
#include "tst_listoverlays.moc"
