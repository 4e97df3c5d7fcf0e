/*
 * Checks how sizes designed for 96 dpi follow a monitor's density: a number is multiplied by dpi /
 * 96 and rounded to the nearest whole pixel. Tables of worked values cover a single number, a base
 * size and the question whether a density differs from 96 at all. The expected values are exact,
 * so a change in rounding shows up here.
 */
#include "core/WindowSizing.h"

#include <QTest>

class tst_WindowSizing : public QObject
{
    Q_OBJECT
private slots:
    void scaleForMonitor_data();
    void scaleForMonitor();
    void applyBaseSize_data();
    void applyBaseSize();
    void onlyOtherDensitiesNeedSizingAtCreation_data();
    void onlyOtherDensitiesNeedSizingAtCreation();
};

void tst_WindowSizing::scaleForMonitor_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<int>("expected");

    QTest::newRow("96 dpi keeps the number") << 314 << 96.0 << 314;
    QTest::newRow("120 dpi, exact") << 192 << 120.0 << 240;
    QTest::newRow("120 dpi, a half rounds up") << 314 << 120.0 << 393; // 392.5
    QTest::newRow("144 dpi") << 469 << 144.0 << 704;                  // 703.5
    QTest::newRow("192 dpi doubles") << 370 << 192.0 << 740;
    QTest::newRow("72 dpi shrinks") << 435 << 72.0 << 326;             // 326.25
    QTest::newRow("below a half rounds down") << 1 << 120.0 << 1;      // 1.25
    QTest::newRow("zero") << 0 << 144.0 << 0;
    QTest::newRow("fractional density") << 192 << 100.8 << 202;        // 201.6
}

void tst_WindowSizing::scaleForMonitor()
{
    QFETCH(int, n);
    QFETCH(qreal, dpi);
    QFETCH(int, expected);
    QCOMPARE(WindowSizing::ScaleForMonitor(n, dpi), expected);
}

void tst_WindowSizing::applyBaseSize_data()
{
    QTest::addColumn<QSize>("base");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<QSize>("expected");

    // The width gains one pixel after scaling, the height does not.
    QTest::newRow("dive window at 96 dpi") << QSize(314, 192) << 96.0 << QSize(315, 192);
    QTest::newRow("dive window at 120 dpi") << QSize(314, 192) << 120.0 << QSize(394, 240);
    QTest::newRow("start list at 144 dpi") << QSize(370, 469) << 144.0 << QSize(556, 704);
    // 435 * 2 + 1 = 871. Adding the pixel before scaling would give 872, so this row fixes the
    // order of the two steps.
    QTest::newRow("rank list at 192 dpi") << QSize(435, 469) << 192.0 << QSize(871, 938);
    // 370 * 0.75 = 277.5 rounds up to 278, and the extra pixel makes it 279; 469 * 0.75 = 351.75
    // becomes 352.
    QTest::newRow("judge panel at 72 dpi") << QSize(370, 469) << 72.0 << QSize(279, 352);
}

void tst_WindowSizing::applyBaseSize()
{
    QFETCH(QSize, base);
    QFETCH(qreal, dpi);
    QFETCH(QSize, expected);
    QCOMPARE(WindowSizing::ApplyBaseSize(base, dpi), expected);
}

void tst_WindowSizing::onlyOtherDensitiesNeedSizingAtCreation_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<bool>("sized");
    QTest::newRow("96") << 96.0 << false;
    // Half a dpi already counts as different, so the density must not be rounded to a whole number
    // before it is compared.
    QTest::newRow("96.5") << 96.5 << true;
    QTest::newRow("120") << 120.0 << true;
    QTest::newRow("72") << 72.0 << true;
}

void tst_WindowSizing::onlyOtherDensitiesNeedSizingAtCreation()
{
    QFETCH(qreal, dpi);
    QFETCH(bool, sized);
    QCOMPARE(WindowSizing::differsFromDesign(dpi), sized);
}

QTEST_APPLESS_MAIN(tst_WindowSizing)
#include "tst_windowsizing.moc"
