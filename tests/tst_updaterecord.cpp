/*
 * Checks how one line of an update file is cut into items and how the record reads its mode, its
 * fixed columns and the entries behind them. Splitting is lenient and does not judge the content;
 * errors come up later, when item(), mode() or checkComplete() is called. The tests therefore
 * build a record first and compare the message that errorOf() collects from the call, an empty one
 * where the call is expected to succeed.
 */
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"

#include "support/UpdateRecordFixture.h"

#include <QTest>

class tst_UpdateRecord : public QObject
{
    Q_OBJECT
private slots:
    void fromLine_data();
    void fromLine();
    void positions();
    void itemOutOfBounds();
    void mode_data();
    void mode();
    void checkComplete_data();
    void checkComplete();
    void fromFileBytes();
};

void tst_UpdateRecord::fromLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("items");

    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    QTest::newRow("plain") << s(u"a|b|c|^") << QStringList{s(u"a"), s(u"b"), s(u"c")};
    QTest::newRow("text after the mark is ignored") << s(u"a|b|^c|d|^e") << QStringList{s(u"a"), s(u"b")};
    QTest::newRow("an earlier mark cuts the record") << s(u"a|^b|c|^") << QStringList{s(u"a")};
    // The record ends at the first bar followed by a caret. Here that is the second of the two
    // bars, so "a|b|" is left to split and its closing bar yields a third, empty item.
    QTest::newRow("bar before the mark adds an empty item")
        << s(u"a|b||^") << QStringList{s(u"a"), s(u"b"), QString()};
    QTest::newRow("empty items kept where they stand")
        << s(u"|a||b|^") << QStringList{QString(), s(u"a"), QString(), s(u"b")};
    QTest::newRow("no trimming, no unquoting")
        << s(u" a |\"b\"| 'c'\t|^") << QStringList{s(u" a "), s(u"\"b\""), s(u" 'c'\t")};
    QTest::newRow("caret without bar is text") << s(u"a^b|c^|^") << QStringList{s(u"a^b"), s(u"c^")};
    QTest::newRow("bar alone before the mark") << s(u"||^") << QStringList{QString(), QString()};
    // Nothing stands before the mark, and that counts as no items, not as one empty item, which a
    // plain split of an empty string would give.
    QTest::newRow("mark alone gives no items") << s(u"|^") << QStringList{};
    QTest::newRow("mark first gives no items") << s(u"|^a|b") << QStringList{};
    QTest::newRow("line without a mark gives no items") << s(u"a|b|c") << QStringList{};
    QTest::newRow("empty line gives no items") << QString() << QStringList{};
}

void tst_UpdateRecord::fromLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, items);
    const UpdateRecord record = UpdateRecord::fromLine(line);
    QCOMPARE(record.items(), items);
    QCOMPARE(record.itemCount(), items.size());
}

void tst_UpdateRecord::positions()
{
    QCOMPARE(UpdateRecord::columnPosition(ScoreBField::NewEvent), 4);
    QCOMPARE(UpdateRecord::columnPosition(ScoreBField::SBMode), UpdateRecord::ModePosition);
    QCOMPARE(UpdateRecord::columnPosition(ScoreBField::TeamEvent), 72);
    // The fixed columns run from 0 to 72, so entries begin at 73. An entry takes six items, which
    // puts the third one at 73 + 2 * 6 = 85.
    QCOMPARE(UpdateRecord::entryPosition(0), 73);
    QCOMPARE(UpdateRecord::entryPosition(2), 85);
}

void tst_UpdateRecord::itemOutOfBounds()
{
    const UpdateRecord record = UpdateRecord::fromLine(u"a|b|^");
    QCOMPARE(record.item(1), QStringLiteral("b"));
    // With two items the valid positions are 0 and 1, so 2 is the first beyond the end. Negative
    // positions are refused as well, and the message quotes the position asked for.
    QCOMPARE(errorOf([&] { record.item(2); }), QStringLiteral("List index out of bounds (2)"));
    QCOMPARE(errorOf([&] { record.item(-1); }), QStringLiteral("List index out of bounds (-1)"));
}

void tst_UpdateRecord::mode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");

    const auto withMode = [](const QString &item) {
        return UpdateRecordFixture().set(ScoreBField::SBMode, item).line();
    };
    QTest::newRow("dive") << withMode(QStringLiteral("1")) << 1 << QString();
    QTest::newRow("leading blanks") << withMode(QStringLiteral("  7")) << 7 << QString();
    QTest::newRow("sign") << withMode(QStringLiteral("+2")) << 2 << QString();
    QTest::newRow("mode not acted on") << withMode(QStringLiteral("3")) << 3 << QString();
    QTest::newRow("letters") << withMode(QStringLiteral("abc")) << 0
                             << QStringLiteral("'abc' is not a valid integer value");
    QTest::newRow("empty") << withMode(QString()) << 0 << QStringLiteral("'' is not a valid integer value");
    // Blanks are accepted before the number but not after it, unlike in a conversion that trims
    // both ends.
    QTest::newRow("trailing blank") << withMode(QStringLiteral("6 ")) << 0
                                    << QStringLiteral("'6 ' is not a valid integer value");
    QTest::newRow("decimal point, no second try") << withMode(QStringLiteral("1.0")) << 0
                                                  << QStringLiteral("'1.0' is not a valid integer value");
    // The mode is item 30, counted from 0, so 31 items are just enough to read it. One item fewer,
    // as in the next row, gives an index error instead of a conversion error.
    QTest::newRow("exactly 31 items") << QStringLiteral("%1|6|^").arg(QStringList(30, QStringLiteral("x")).join(u'|'))
                                      << 6 << QString();
    QTest::newRow("30 items") << QStringLiteral("%1|^").arg(QStringList(30, QStringLiteral("6")).join(u'|')) << 0
                              << QStringLiteral("List index out of bounds (30)");
    QTest::newRow("line without a mark") << QStringLiteral("UPDATE|a|b") << 0
                                         << QStringLiteral("List index out of bounds (30)");
}

void tst_UpdateRecord::mode()
{
    QFETCH(QString, line);
    QFETCH(int, mode);
    QFETCH(QString, error);
    const UpdateRecord record = UpdateRecord::fromLine(line);
    int actual = 0;
    // When mode() throws, the assignment does not happen and actual keeps its 0, which is why the
    // failing rows list 0 as the mode.
    QCOMPARE(errorOf([&] { actual = record.mode(); }), error);
    QCOMPARE(actual, mode);
}

void tst_UpdateRecord::checkComplete_data()
{
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("error");

    // Long enough for mode() but not for this check, which wants the 73 fixed items and then whole
    // entries of six. So 79 is one entry and 91 is three, while 84 leaves 11 items after the fixed
    // ones: one entry and 5 over.
    QTest::newRow("31 items") << 31 << 0 << QStringLiteral("Update record too short: 31 items, at least 73 expected");
    QTest::newRow("72 items") << 72 << 0 << QStringLiteral("Update record too short: 72 items, at least 73 expected");
    QTest::newRow("no entries") << 73 << 0 << QString();
    QTest::newRow("one entry") << 79 << 1 << QString();
    QTest::newRow("three entries") << 91 << 3 << QString();
    QTest::newRow("1 item left over")
        << 74 << 0 << QStringLiteral("Update record has an incomplete entry: 1 item after the last whole entry");
    QTest::newRow("5 items left over")
        << 84 << 1 << QStringLiteral("Update record has an incomplete entry: 5 items after the last whole entry");
}

void tst_UpdateRecord::checkComplete()
{
    QFETCH(int, itemCount);
    QFETCH(int, entries);
    QFETCH(QString, error);
    UpdateRecordFixture fixture;
    // Growing and then truncating reaches the wanted count from either side, so the rows do not
    // depend on how many items the fixture starts with.
    while (fixture.items().size() < itemCount)
        fixture.append(QStringLiteral("1"));
    fixture.truncate(itemCount);
    const UpdateRecord record = fixture.record();
    QCOMPARE(errorOf([&] { record.checkComplete(); }), error);
    QCOMPARE(record.entryCount(), entries);
}

void tst_UpdateRecord::fromFileBytes()
{
    // A host that puts a "|" too many before the mark: the mode still reads,
    // and the check then finds the stray item.
    UpdateRecordFixture fixture;
    fixture.set(ScoreBField::SBMode, QStringLiteral("2"))
        .addEntry(QStringLiteral("1"), QStringLiteral("301.50"), QStringLiteral("6"), QStringLiteral("Aster Quill"),
                  QStringLiteral("3"), QStringLiteral("QRV"));
    // The doubled bar leaves one bar before the mark and so an empty item at the end: 73 fixed
    // items, 6 of the entry and the stray one make 80. The second line has a mark of its own but
    // must not add to the record.
    const QByteArray bytes = (fixture.items().join(u'|') + QStringLiteral("||^\r\nsecond line|^\r\n")).toLatin1();
    const UpdateRecord record = UpdateRecord::fromLine(UpdateFileText(1252).firstLineOf(bytes));
    QCOMPARE(record.itemCount(), 80);
    QCOMPARE(record.mode(), 2);
    QCOMPARE(errorOf([&] { record.checkComplete(); }),
             QStringLiteral("Update record has an incomplete entry: 1 item after the last whole entry"));
}

QTEST_GUILESS_MAIN(tst_UpdateRecord)
#include "tst_updaterecord.moc"
