/*
 * Checks a list of texts that keeps itself sorted by a locale's collation and holds texts
 * differing only in letter case once. The table-driven test adds texts in a given order and
 * compares the whole list, so position, duplicates and surviving spelling are judged together. The
 * other tests follow the results of add, contains and the take methods on one list as it changes,
 * where each step relies on the state left by the one before.
 */
#include "core/SortedTextList.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_SortedTextList : public QObject
{
    Q_OBJECT
private slots:
    void keepsOrderAndFirstLetterCase_data();
    void keepsOrderAndFirstLetterCase();
    void containsIgnoresLetterCase();
    void takeFirstAndClear();
};

void tst_SortedTextList::keepsOrderAndFirstLetterCase_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("order by text, not by arrival")
        << english << QStringList{u"pool-b"_s, u"pool-c"_s, u"pool-a"_s}
        << QStringList{u"pool-a"_s, u"pool-b"_s, u"pool-c"_s};
    // Comparing by character code would put C and D ahead of a and b, giving C, D, a, b.
    QTest::newRow("letter case does not order")
        << english << QStringList{u"b"_s, u"C"_s, u"a"_s, u"D"_s}
        << QStringList{u"a"_s, u"b"_s, u"C"_s, u"D"_s};
    QTest::newRow("duplicate ignoring case keeps the first arrival's case")
        << english << QStringList{u"Pool-A"_s, u"POOL-A"_s, u"pool-a"_s}
        << QStringList{u"Pool-A"_s};
    QTest::newRow("exact duplicates kept once")
        << english << QStringList{u"x"_s, u"x"_s, u"x"_s} << QStringList{u"x"_s};
    // The collation alone finds these equal; they are different texts.
    QTest::newRow("texts differing by a control character are both kept")
        << english << QStringList{u"AB"_s, u"A\u0001B"_s} << QStringList{u"A\u0001B"_s, u"AB"_s};
    // Both null strings count as the same empty text: it is stored once and sorts ahead of
    // everything else.
    QTest::newRow("empty text is a text")
        << english << QStringList{u"a"_s, QString(), QString()} << QStringList{QString(), u"a"_s};
    QTest::newRow("German collation puts o-umlaut beside o")
        << QLocale(QLocale::German, QLocale::Germany) << QStringList{u"z"_s, u"\u00F6"_s, u"o"_s, u"p"_s}
        << QStringList{u"o"_s, u"\u00F6"_s, u"p"_s, u"z"_s};
    // Four texts go in and three stay: the small o-umlaut arrives last and is a duplicate of the
    // capital one, whose spelling is kept.
    QTest::newRow("Swedish collation puts o-umlaut after z")
        << QLocale(QLocale::Swedish, QLocale::Sweden) << QStringList{u"\u00D6"_s, u"z"_s, u"o"_s, u"\u00F6"_s}
        << QStringList{u"o"_s, u"z"_s, u"\u00D6"_s};
}

void tst_SortedTextList::keepsOrderAndFirstLetterCase()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    SortedTextList list(locale);
    for (const QString &text : added)
        list.add(text);
    QCOMPARE(list.entries(), expected);
    // Checked apart from the entries, so a refused duplicate must not be counted either.
    QCOMPARE(list.count(), expected.size());
}

void tst_SortedTextList::containsIgnoresLetterCase()
{
    SortedTextList list(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(list.add(u"Pool-B"_s));
    // add returns false for a text already present, and the list stays as it was.
    QVERIFY(!list.add(u"pool-b"_s));
    QVERIFY(list.contains(u"POOL-B"_s));
    QVERIFY(!list.contains(u"Pool-C"_s));
    // A mere beginning of an entry is no match; the whole text has to agree.
    QVERIFY(!list.contains(u"Pool-"_s));
}

void tst_SortedTextList::takeFirstAndClear()
{
    SortedTextList list(QLocale(QLocale::English, QLocale::UnitedStates));
    list.add(u"b"_s);
    list.add(u"A"_s);
    list.add(u"c"_s);
    // The list stands as A, b, c here, so the first entry is the smallest text and not the first
    // arrival, b.
    QCOMPARE(list.takeFirst(), u"A"_s);
    QCOMPARE(list.at(0), u"b"_s);
    QCOMPARE(list.count(), 2);
    QVERIFY(list.add(u"a"_s)); // gone, so it counts as new again
    QCOMPARE(list.at(0), u"a"_s);
    QCOMPARE(list.takeAt(1), u"b"_s);
    QCOMPARE(list.entries(), (QStringList{u"a"_s, u"c"_s}));
    // b was taken out above, so B is new. It lands between a and c and brings its own letter case.
    QVERIFY(list.add(u"B"_s));
    QCOMPARE(list.entries(), (QStringList{u"a"_s, u"B"_s, u"c"_s}));
    list.clear();
    QVERIFY(list.isEmpty());
    QVERIFY(list.add(u"b"_s));
}

QTEST_GUILESS_MAIN(tst_SortedTextList)
#include "tst_sortedtextlist.moc"
