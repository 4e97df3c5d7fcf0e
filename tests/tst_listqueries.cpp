/*
 * Runs the queries that ListQueries builds against an in-memory store and checks their row order,
 * paging and columns. Every test follows the same path: init opens a fresh ScoreStore, insert
 * fills it, and names runs a query and reduces it to the text of one column, so that a plain list
 * of names can be compared. The column passed to names depends on the list: the name is column 2
 * of a rank list, but column 1 of the start list and the judge panel. columnsOfEachList pins down
 * that layout and reads the query directly.
 */
#include "core/ListQueries.h"
#include "core/ScoreStore.h"
#include "support/TestData.h"

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
// One entry as a test states it. The rows are written as brace lists, so a change in the order of
// the fields silently moves values to other columns.
struct Row
{
    // place and score are variants because a row can leave them null, which the tests keep apart
    // from an empty text.
    QVariant place;
    QVariant score;
    int startOrder;
    QString name;
};

// The names of the rows a query gives, in its order.
QStringList names(const TempResultQuery &query, const QSqlDatabase &db, int nameColumn)
{
    QSqlQueryModel model;
    model.setQuery(query.run(db));
    // The model loads rows in batches when the database driver does not report the size of a
    // result. Without this loop rowCount would cover just the rows loaded so far.
    while (model.canFetchMore())
        model.fetchMore();
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row, nameColumn)).toString());
    return result;
}
} // namespace

class tst_ListQueries : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each data row, not just around each function, so no row
    // sees the entries of another.
    void init();
    void cleanup();
    void rankedByValue_data();
    void rankedByValue();
    void rankedPagesCoverEveryRowOnce();
    void notRankedByName();
    void startListAndPanelInStartOrder();
    void columnsOfEachList_data();
    void columnsOfEachList();

private:
    void insert(const QList<Row> &rows);
    std::unique_ptr<ScoreStore> m_store;
};

void tst_ListQueries::init()
{
    m_store = std::make_unique<ScoreStore>();
    m_store->bringUpInMemory(TestData::sqlDir());
}

void tst_ListQueries::cleanup()
{
    // Ends the store here because the assignment in init builds the new store before it lets go of
    // the old one, and two would exist for a moment.
    m_store.reset();
}

void tst_ListQueries::insert(const QList<Row> &rows)
{
    // The 1 and the "T" are the same for every row, so they cannot influence an order.
    // columnsOfEachList expects that "T" in its last or first column.
    for (const Row &row : rows)
        m_store->insertTempResult({row.place, row.score, row.startOrder, 1, row.name, u"T"_s});
}

void tst_ListQueries::rankedByValue_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("expected");

    const QVariant null;
    // Compared as text, "98.50" and "9.75" would come before "102.30", since 9 is greater than 1.
    // The expected order is that of the numbers: 102.30, 100.00, 98.50, 9.75.
    QTest::newRow("both sides of 100, point")
        << QChar(u'.')
        << QList<Row>{{3, u"98.50"_s, 1, u"Ninety"_s}, {1, u"102.30"_s, 2, u"Hundred"_s},
                      {4, u"9.75"_s, 3, u"Nine"_s},    {2, u"100.00"_s, 4, u"Even"_s}}
        << QStringList{u"Hundred"_s, u"Even"_s, u"Ninety"_s, u"Nine"_s};
    // The digits after the comma have to count: 98,50 ranks before 98,05 although both start with
    // 98.
    QTest::newRow("comma as separator")
        << QChar(u',')
        << QList<Row>{{2, u"98,50"_s, 1, u"Ninety"_s}, {1, u"102,30"_s, 2, u"Hundred"_s},
                      {3, u"98,05"_s, 3, u"NinetyLow"_s}}
        << QStringList{u"Hundred"_s, u"Ninety"_s, u"NinetyLow"_s};
    // The three rows without a number also lack a place, so the remaining keys settle their order:
    // Absent, Blank, Empty.
    QTest::newRow("NoScore and NULL after every score")
        << QChar(u'.')
        << QList<Row>{{null, u"NoScore"_s, 1, u"Absent"_s}, {2, u"45.10"_s, 2, u"Low"_s},
                      {null, null, 3, u"Blank"_s},          {1, u"310.25"_s, 4, u"High"_s},
                      {null, u""_s, 5, u"Empty"_s}}
        << QStringList{u"High"_s, u"Low"_s, u"Absent"_s, u"Blank"_s, u"Empty"_s};
    // A digit somewhere in the text is not enough. "DNS 1" goes below 5.00 because the text as a
    // whole is no number.
    QTest::newRow("text with a digit is still no number")
        << QChar(u'.')
        << QList<Row>{{null, u"DNS 1"_s, 1, u"Odd"_s}, {1, u"5.00"_s, 2, u"Scored"_s}}
        << QStringList{u"Scored"_s, u"Odd"_s};
    // All scores are equal. Yan leads with place 1, and among the rows with place 2 the name puts
    // Abe before Zed, although Zed has start order 1.
    QTest::newRow("ties by place, then name, then start order")
        << QChar(u'.')
        << QList<Row>{{2, u"50.00"_s, 1, u"Zed"_s}, {1, u"50.00"_s, 2, u"Yan"_s},
                      {2, u"50.00"_s, 3, u"Abe"_s}, {2, u"50.00"_s, 4, u"Abe"_s}}
        << QStringList{u"Yan"_s, u"Abe"_s, u"Abe"_s, u"Zed"_s};
    // A quote also ends a string in SQL. Put raw into the statement it would break the query, and
    // names would return an empty list.
    QTest::newRow("a quote as separator stays a literal")
        << QChar(u'\'')
        << QList<Row>{{2, u"98'50"_s, 1, u"Ninety"_s}, {1, u"102'30"_s, 2, u"Hundred"_s}}
        << QStringList{u"Hundred"_s, u"Ninety"_s};
    QTest::newRow("blanks around a score")
        << QChar(u'.')
        << QList<Row>{{2, u" 99.00"_s, 1, u"Padded"_s}, {1, u"100.50 "_s, 2, u"Trailing"_s}}
        << QStringList{u"Trailing"_s, u"Padded"_s};
}

void tst_ListQueries::rankedByValue()
{
    QFETCH(QChar, separator);
    QFETCH(QList<Row>, rows);
    QFETCH(QStringList, expected);
    insert(rows);
    // false asks for the order by value, and {1, 16} is the first and last row of the page, both
    // included.
    QCOMPARE(names(ListQueries::rankList(false, {1, 16}, separator), m_store->database(), 2), expected);
}

void tst_ListQueries::rankedPagesCoverEveryRowOnce()
{
    // Twenty scores, many tied, over two pages.
    QList<Row> rows;
    // i % 4 yields 90, 95, 100 and 105, five entries each. No entry has a place, so the names D00
    // to D19 have to break the ties. If tied rows had no fixed order, one could appear on both
    // pages and another on neither.
    for (int i = 0; i < 20; ++i)
        rows.append({QVariant(), QString::number(90 + (i % 4) * 5) + u".00"_s, i + 1, u"D%1"_s.arg(i, 2, 10, QChar(u'0'))});
    insert(rows);
    const QSqlDatabase db = m_store->database();
    QStringList seen = names(ListQueries::rankList(false, {1, 16}, QChar(u'.')), db, 2);
    QCOMPARE(seen.size(), 16);
    const QStringList second = names(ListQueries::rankList(false, {17, 32}, QChar(u'.')), db, 2);
    // The second page asks for rows 17 to 32, but just four of the twenty are left.
    QCOMPARE(second.size(), 4);
    seen += second;
    // A name seen on both pages would be dropped here and leave fewer than twenty.
    seen.removeDuplicates();
    QCOMPARE(seen.size(), 20);
    // A range that ends before it starts gives no rows and no error.
    QCOMPARE(names(ListQueries::rankList(false, {5, 4}, QChar(u'.')), db, 2), QStringList());
}

void tst_ListQueries::notRankedByName()
{
    // By value the order would be Carla, Anna, Bea, so the expected list can come from the names
    // alone.
    insert({{1, u"300.00"_s, 1, u"Carla"_s}, {2, u"200.00"_s, 2, u"Anna"_s}, {3, u"100.00"_s, 3, u"Bea"_s}});
    QCOMPARE(names(ListQueries::rankList(true, {1, 16}, QChar(u'.')), m_store->database(), 2),
             (QStringList{u"Anna"_s, u"Bea"_s, u"Carla"_s}));
}

void tst_ListQueries::startListAndPanelInStartOrder()
{
    // Inserted as 3, 1, 2, so that the order of insertion differs from the start order.
    insert({{QVariant(), QVariant(), 3, u"Third"_s}, {QVariant(), QVariant(), 1, u"First"_s},
            {QVariant(), QVariant(), 2, u"Second"_s}});
    const QSqlDatabase db = m_store->database();
    QCOMPARE(names(ListQueries::startList({1, 16}), db, 1), (QStringList{u"First"_s, u"Second"_s, u"Third"_s}));
    // The range counts from 1: starting at 2 leaves out First, and an end beyond the last entry
    // does no harm.
    QCOMPARE(names(ListQueries::startList({2, 17}), db, 1), (QStringList{u"Second"_s, u"Third"_s}));
    QCOMPARE(names(ListQueries::judgePanel(), db, 1), (QStringList{u"First"_s, u"Second"_s, u"Third"_s}));
}

void tst_ListQueries::columnsOfEachList_data()
{
    // 0 is the start list, 1 the rank list; columnsOfEachList takes other values as the judge
    // panel.
    QTest::addColumn<int>("list");
    QTest::addColumn<QVariantList>("expected");
    // Place 4, Score "77.70", StartOrder 9, Name "Nell", TCode "T".
    QTest::newRow("start list") << 0 << QVariantList{9, u"Nell"_s, u"T"_s};
    QTest::newRow("rank list") << 1 << QVariantList{4, u"77.70"_s, u"Nell"_s, u"T"_s};
    QTest::newRow("judge panel") << 2 << QVariantList{u"T"_s, u"Nell"_s};
}

void tst_ListQueries::columnsOfEachList()
{
    QFETCH(int, list);
    QFETCH(QVariantList, expected);
    insert({{4, u"77.70"_s, 9, u"Nell"_s}});
    const TempResultQuery query = list == 0   ? ListQueries::startList({1, 16})
                                  : list == 1 ? ListQueries::rankList(false, {1, 16}, QChar(u'.'))
                                              : ListQueries::judgePanel();
    QSqlQuery rows = query.run(m_store->database());
    QVERIFY(rows.next());
    QVariantList values;
    // Both sides are compared as text, so that the type the database gives a column does not
    // matter: place 4 matches whether it arrives as a number or as "4".
    for (int column = 0; column < expected.size(); ++column)
        values.append(rows.value(column).toString());
    QVariantList expectedTexts;
    for (const QVariant &value : expected)
        expectedTexts.append(value.toString());
    QCOMPARE(values, expectedTexts);
    // The loop above reads as many columns as are expected, so an additional column shows up just
    // here.
    QCOMPARE(rows.record().count(), expected.size());
}

QTEST_GUILESS_MAIN(tst_ListQueries)
#include "tst_listqueries.moc"
