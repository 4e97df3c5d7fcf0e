/*
 * Checks the query that reads chosen columns of the result table in a chosen order, whole or as a
 * range of rows. Every test fills an in-memory store that init has just built from the SQL
 * scripts, then compares the rows with what the order and range demand. Most run the query
 * directly on the store's database; one goes through the store's tempResultRows instead, to show
 * that an earlier read does not change what a later one returns.
 */
#include "core/AppError.h"
#include "core/ScoreStore.h"
#include "core/TempResultQuery.h"

#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The macro has to be a string literal, since it is joined with "/SQL/" while compiling.
const QString SqlDir = QStringLiteral(QUORVANE_BIN_DIR "/SQL/");

// Both ends are included, so numbers(17, 20) gives four entries; a last below first gives an empty
// list.
QList<int> numbers(int first, int last)
{
    QList<int> list;
    for (int i = first; i <= last; ++i)
        list.append(i);
    return list;
}

// Runs the query the way a list window does and returns column 0 of every row.
QVariantList firstColumn(const TempResultQuery &query, const QSqlDatabase &db)
{
    // SQLite does not tell the size of a result, so the model loads rows in portions and
    // rowCount() covers only those loaded. Without the loop a long result would be cut short.
    QSqlQueryModel model;
    model.setQuery(query.run(db));
    while (model.canFetchMore())
        model.fetchMore();
    QVariantList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0)));
    return values;
}

} // namespace

class tst_TempResultQuery : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowRange_data();
    void rowRange();
    void ordering_data();
    void ordering();
    void tiedRowsNeitherRepeatNorSkipAcrossPages();
    void chosenColumnsInTheirOrder();
    void refusedQueryRaises();
    void rowsWithinAnEarlierReadAreTheSame_data();
    void rowsWithinAnEarlierReadAreTheSame();

private:
    void insert(const QVariant &place, const QVariant &score, int startOrder, const QString &name);

    std::unique_ptr<ScoreStore> m_store;
};

void tst_TempResultQuery::init()
{
    // A new store for each test and each data row, so no rows or earlier reads carry over.
    m_store = std::make_unique<ScoreStore>();
    m_store->bringUpInMemory(SqlDir);
}

void tst_TempResultQuery::cleanup()
{
    m_store.reset();
}

void tst_TempResultQuery::insert(const QVariant &place, const QVariant &score, int startOrder,
                                 const QString &name)
{
    // The values go in by position: place, score, start order, a fixed 1, the name, and a TCode
    // made of T and the name, so "First" gets "TFirst".
    m_store->insertTempResult({place, score, startOrder, 1, name, u"T"_s + name});
}

void tst_TempResultQuery::rowsWithinAnEarlierReadAreTheSame_data()
{
    // Ranges as first and last; {} for the whole list.
    QTest::addColumn<int>("entries");
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<QList<int>>("later");

    QTest::newRow("page within the leaders") << 20 << QList<int>{1, 16} << QList<int>{1, 10};
    QTest::newRow("leaders within a long page") << 30 << QList<int>{1, 25} << QList<int>{1, 16};
    QTest::newRow("middle of the earlier") << 30 << QList<int>{5, 25} << QList<int>{7, 9};
    // With 12 entries the earlier read yields rows 1 to 12 though 16 were asked for; the later one
    // must yield 10 to 12.
    QTest::newRow("earlier ran past the end") << 12 << QList<int>{1, 16} << QList<int>{10, 14};
    QTest::newRow("later wholly past the end") << 12 << QList<int>{1, 16} << QList<int>{14, 16};
    // Rows below 1 do not exist, so -3 to 4 means rows 1 to 4. Counting an offset from -3 would
    // give the wrong rows.
    QTest::newRow("first row below 1") << 20 << QList<int>{0, 16} << QList<int>{-3, 4};
    QTest::newRow("empty later range") << 20 << QList<int>{1, 16} << QList<int>{9, 8};
    // The earlier read has no range and covers all 20 rows, of which the later one asks for 17 to
    // 20.
    QTest::newRow("within the whole list") << 20 << QList<int>{} << QList<int>{17, 32};
    // Rows 17 to 20 lie outside the earlier read, so what was read before cannot answer this
    // alone.
    QTest::newRow("overlapping only") << 30 << QList<int>{1, 16} << QList<int>{10, 20};
    QTest::newRow("whole list after a page") << 20 << QList<int>{1, 16} << QList<int>{};
}

void tst_TempResultQuery::rowsWithinAnEarlierReadAreTheSame()
{
    QFETCH(int, entries);
    QFETCH(QList<int>, earlier);
    QFETCH(QList<int>, later);

    // The same rows in two stores; the second has read nothing before.
    ScoreStore fresh;
    fresh.bringUpInMemory(SqlDir);
    for (ScoreStore *store : {m_store.get(), &fresh}) {
        ScoreStore::Batch batch(*store);
        // Scores repeat every seven entries, for example 1, 8 and 15 all get "1.00". The
        // comparison therefore also covers the order among equal scores.
        for (int i = entries; i >= 1; --i)
            store->insertTempResult({i, u"%1.00"_s.arg(i % 7), i, 1, u"N%1"_s.arg(i), u"T%1"_s.arg(i)});
        batch.commit();
    }
    const auto query = [](const QList<int> &range) {
        // The query starts out covering the whole list, and an empty range leaves it so.
        TempResultQuery ordered({TempResultField::Place, TempResultField::Score, TempResultField::Name},
                                TempResultField::Score, TempResultQuery::Direction::Descending);
        if (!range.isEmpty())
            ordered.setRange(range[0], range[1]);
        return ordered;
    };
    (void)m_store->tempResultRows(query(earlier));
    QCOMPARE(m_store->tempResultRows(query(later)), fresh.tempResultRows(query(later)));
}

void tst_TempResultQuery::rowRange_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("first page of 20") << 20 << true << 1 << 16 << numbers(1, 16);
    QTest::newRow("second page of 20 holds 4") << 20 << true << 17 << 32 << numbers(17, 20);
    QTest::newRow("range past the end") << 20 << true << 21 << 36 << QList<int>{};
    // A last page is counted back from the end to stay full: 20 - 16 + 1 = 5, and likewise 37 - 16
    // + 1 = 22 in the next row.
    QTest::newRow("last page of 20") << 20 << true << 5 << 20 << numbers(5, 20);
    QTest::newRow("last page of 37") << 37 << true << 22 << 37 << numbers(22, 37);
    QTest::newRow("one row") << 20 << true << 7 << 7 << QList<int>{7};
    QTest::newRow("last row just before first") << 20 << true << 5 << 4 << QList<int>{};
    // The row count works out as 1 - 17 + 1 = -15. SQLite takes a negative LIMIT as no limit, so
    // such a count must not come through as every remaining row.
    QTest::newRow("last row far before first") << 20 << true << 17 << 1 << QList<int>{};
    // Asking for 0 to 3 gives three rows, not four: the missing row 0 is not made up for by row 4.
    QTest::newRow("first row below 1") << 20 << true << 0 << 3 << numbers(1, 3);
    QTest::newRow("empty table") << 0 << true << 1 << 16 << QList<int>{};
    // The two zeros are unused, because setRange is not called when `ranged` is false.
    QTest::newRow("whole list without a range") << 20 << false << 0 << 0 << numbers(1, 20);
}

void tst_TempResultQuery::rowRange()
{
    QFETCH(int, entries);
    QFETCH(bool, ranged);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, expected);

    // Inserted back to front, so only the ordering puts them in place.
    {
        ScoreStore::Batch batch(*m_store);
        for (int i = entries; i >= 1; --i)
            insert(i, u"1.00"_s, i, u"N%1"_s.arg(i));
        batch.commit();
    }
    // StartOrder comes first because firstColumn returns column 0, and these numbers equal the row
    // positions expected.
    TempResultQuery query({TempResultField::StartOrder, TempResultField::Name, TempResultField::TCode},
                          TempResultField::StartOrder);
    if (ranged)
        query.setRange(first, last);

    QList<int> shown;
    for (const QVariant &value : firstColumn(query, m_store->database()))
        shown.append(value.toInt());
    QCOMPARE(shown, expected);
}

void tst_TempResultQuery::ordering_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");

    // Scores compare as text: NoScore is above every digit, then 98.50, 345.60 and 102.30, since 9
    // > 3 > 1. Eve has no score, and NULL comes last in descending order.
    QTest::newRow("score descending in text order, NULL last")
        << static_cast<int>(TempResultField::Score) << QString() << true
        << QStringList{u"Dee"_s, u"Ana"_s, u"Cai"_s, u"Ben"_s, u"Eve"_s};
    QTest::newRow("name ascending")
        << static_cast<int>(TempResultField::Name) << QString() << false
        << QStringList{u"Ana"_s, u"Ben"_s, u"Cai"_s, u"Dee"_s, u"Eve"_s};
    QTest::newRow("start order descending")
        << static_cast<int>(TempResultField::StartOrder) << QString() << true
        << QStringList{u"Ben"_s, u"Dee"_s, u"Ana"_s, u"Eve"_s, u"Cai"_s};
    // "Place" IS NULL is 0 for placed entries and 1 for the others, so Dee, who has no place,
    // comes last. The column 0 is ignored when an expression is given.
    QTest::newRow("expression: placed entries first, by place")
        << 0 << u"\"Place\" IS NULL, \"Place\""_s << false
        << QStringList{u"Ben"_s, u"Cai"_s, u"Ana"_s, u"Eve"_s, u"Dee"_s};
}

void tst_TempResultQuery::ordering()
{
    QFETCH(int, column);
    QFETCH(QString, expression);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);

    // Neither arrival, place nor name runs parallel to another, so ordering by the wrong column
    // shows up in the names.
    insert(2, u"345.60"_s, 1, u"Cai"_s);
    insert(4, QVariant(), 2, u"Eve"_s);
    insert(3, u"98.50"_s, 3, u"Ana"_s);
    insert(QVariant(), u"NoScore"_s, 4, u"Dee"_s);
    insert(1, u"102.30"_s, 5, u"Ben"_s);

    const QList<TempResultField> columns{TempResultField::Name, TempResultField::Place, TempResultField::Score};
    const auto direction = descending ? TempResultQuery::Direction::Descending : TempResultQuery::Direction::Ascending;
    const TempResultQuery query = expression.isEmpty()
        ? TempResultQuery(columns, static_cast<TempResultField>(column), direction)
        : TempResultQuery(columns, expression, direction);

    QStringList names;
    for (const QVariant &value : firstColumn(query, m_store->database()))
        names.append(value.toString());
    QCOMPARE(names, expected);
}

void tst_TempResultQuery::tiedRowsNeitherRepeatNorSkipAcrossPages()
{
    QStringList inserted;
    for (int i = 1; i <= 20; ++i) {
        // Names run backwards, from N20 for i = 1 to N01 for i = 20, so ordering ties by name
        // would not give the expected list.
        const QString name = u"N%1"_s.arg(21 - i, 2, 10, QChar(u'0'));
        insert(QVariant(), u"80.00"_s, i, name);
        inserted.append(name);
    }
    TempResultQuery query({TempResultField::Name}, TempResultField::Score, TempResultQuery::Direction::Descending);
    QStringList shown;
    // All 20 scores are equal and each page is a query of its own. Without a fixed order among
    // ties, a row could appear on both pages or on neither. Page one gives 16 rows, page two the
    // remaining 4, and together they must match the order of insertion.
    for (const auto &[first, last] : {std::pair{1, 16}, std::pair{17, 32}}) {
        query.setRange(first, last);
        for (const QVariant &value : firstColumn(query, m_store->database()))
            shown.append(value.toString());
    }
    QCOMPARE(shown, inserted);
}

void tst_TempResultQuery::chosenColumnsInTheirOrder()
{
    // The entry with start order 2 goes in first, so the row order checked below comes from
    // sorting and not from insertion.
    insert(1, u"10.00"_s, 2, u"Second"_s);
    insert(2, u"9.00"_s, 1, u"First"_s);
    const TempResultQuery query({TempResultField::TCode, TempResultField::Name}, TempResultField::StartOrder);

    QSqlQueryModel model;
    model.setQuery(query.run(m_store->database()));
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.record().fieldName(0), u"TCode"_s);
    QCOMPARE(model.record().fieldName(1), u"Name"_s);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0, 0)).toString(), u"TFirst"_s);
    QCOMPARE(model.data(model.index(1, 1)).toString(), u"Second"_s);
}

void tst_TempResultQuery::refusedQueryRaises()
{
    m_store->takeDown();
    m_store->bringUpInMemory(SqlDir);
    // With its table gone the statement cannot be prepared, which gives the query a real database
    // error to pass on.
    m_store->runScript(u"DROP TABLE \"TempResult\""_s);
    const TempResultQuery query({TempResultField::Name}, TempResultField::Name);
    QString error;
    // If nothing is thrown, `error` stays empty and the check below fails, so a query that quietly
    // returns no rows does not pass.
    try {
        query.run(m_store->database());
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(u"no such table"_s), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_TempResultQuery)
#include "tst_tempresultquery.moc"
