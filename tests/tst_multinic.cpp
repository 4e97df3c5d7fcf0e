/*
 * Checks the address selection dialog and the helper that proposes an entry for it. Entries are
 * strings of the form address:mask; the dialog lists the part before the colon, marks the proposed
 * row and hands a row index back after OK, with -1 for no row. Further tests switch the dialog
 * between left-to-right and mirrored layout and compare the geometry. No dialog outlives its test,
 * so none passes state to the next.
 */
#include "console/LanguageDispatcher.h"
#include "link/LocalAddresses.h"
#include "link/MultiNIC.h"
#include "link/RadioList.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_MultiNIC : public QObject
{
    Q_OBJECT
private slots:
    void preselection_data();
    void preselection();
    void okReturnsTheSelection();
    void okWithoutSelection();
    void localListHasNoLoopback();
    void farsiMirrorsAndBack();
    void createdWhileRightToLeft();
};

void tst_MultiNIC::preselection_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected");
    QTest::newRow("lan address second")
        << QStringList{QStringLiteral("10.0.0.5:255.0.0.0"), QStringLiteral("192.168.1.20:255.255.255.0")} << 1;
    QTest::newRow("contained anywhere, first wins")
        << QStringList{QStringLiteral("10.192.168.4:255.0.0.0"), QStringLiteral("192.168.1.20:255.255.255.0")} << 0;
    QTest::newRow("none matches")
        << QStringList{QStringLiteral("10.0.0.5:255.0.0.0"), QStringLiteral("172.16.0.9:255.240.0.0")} << -1;
    QTest::newRow("mask alone does not count")
        << QStringList{QStringLiteral("10.0.0.5:192.168.0.0"), QStringLiteral("10.0.0.6:255.0.0.0")} << 0;
    QTest::newRow("empty list") << QStringList{} << -1;
}

void tst_MultiNIC::preselection()
{
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QCOMPARE(LocalAddresses::preselected(entries), selected);

    TfrmMultiNIC dialog;
    dialog.setAddressList(entries);
    dialog.show();
    QStringList addresses;
    for (const QString &entry : entries)
        addresses.append(entry.section(QLatin1Char(':'), 0, 0));
    QCOMPARE(dialog.rgIPs->items(), addresses);
    QCOMPARE(dialog.rgIPs->selectedIndex(), selected);
}

void tst_MultiNIC::okReturnsTheSelection()
{
    TfrmMultiNIC dialog;
    dialog.setAddressList({QStringLiteral("10.0.0.5:255.0.0.0"), QStringLiteral("192.168.1.20:255.255.255.0")});
    // exec() blocks in its own event loop, so the click is queued first and runs once that loop
    // starts. Row 1 is the proposed one here; picking row 0 shows that the operator's choice
    // replaces the proposal.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.rgIPs->setSelectedIndex(0);
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosenIndex(), 0);
}

void tst_MultiNIC::okWithoutSelection()
{
    TfrmMultiNIC dialog;
    dialog.setAddressList({QStringLiteral("10.0.0.5:255.0.0.0"), QStringLiteral("172.16.0.9:255.240.0.0")});
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // OK is accepted with nothing selected, so a caller has to test the index for -1 and cannot
    // rely on the dialog result.
    QCOMPARE(dialog.chosenIndex(), -1);
}

void tst_MultiNIC::localListHasNoLoopback()
{
    const QStringList entries = LocalAddresses::GetIPAddressesAndMasks();
    for (const QString &entry : entries) {
        QVERIFY2(!entry.startsWith(QLatin1String("127.")), qPrintable(entry));
        // One colon separates address and mask; an IPv6 address would bring more. On a machine
        // that yields no entries the loop runs zero times and the test passes.
        QCOMPARE(entry.count(QLatin1Char(':')), 1);
    }
}

void tst_MultiNIC::farsiMirrorsAndBack()
{
    LanguageDispatcher languages;
    TfrmMultiNIC dialog(nullptr, &languages, false);
    const QList<QWidget *> controls = {dialog.Label1, dialog.rgIPs, dialog.btnOK};
    QList<QRect> before;
    for (const QWidget *control : controls)
        before.append(control->geometry());
    const Qt::Alignment alignment = dialog.Label1->alignment();

    languages.activate(18);
    QVERIFY(dialog.isMirrored());
    // Mirroring maps x to 266 - x - width: a control at x 88 that is 75 wide moves to 103, while y
    // and size stay.
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->geometry(),
                 QRect(266 - before[i].x() - before[i].width(), before[i].y(), before[i].width(), before[i].height()));
    QVERIFY(dialog.Label1->alignment() & Qt::AlignRight);
    QVERIFY(dialog.btnOK->text() != QStringLiteral("OK") || dialog.rgIPs->title() != QStringLiteral("IP Addresses"));

    languages.activate(2);
    QVERIFY(!dialog.isMirrored());
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->geometry(), before[i]);
    QCOMPARE(dialog.Label1->alignment(), alignment);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Network Selection")); // never translated
}

void tst_MultiNIC::createdWhileRightToLeft()
{
    TfrmMultiNIC dialog(nullptr, nullptr, true);
    QVERIFY(dialog.isMirrored());
    QCOMPARE(dialog.btnOK->geometry(), QRect(266 - 88 - 75, 248, 75, 25));
}

QTEST_MAIN(tst_MultiNIC)
#include "tst_multinic.moc"
