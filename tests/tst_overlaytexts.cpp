/*
 * Checks the rules that turn stored values into overlay texts: column values by kind, places, the
 * pair label, and the choice of banner from the penalty. The first three are tested on plain
 * values. Banner and bound texts are read through a ScoreStore held in memory, once before a
 * record is saved and then after saveScoreB(). NULL matters throughout: it gives no text, or index
 * 0 for the banner.
 */
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "support/TestData.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_OverlayTexts : public QObject
{
    Q_OBJECT
private slots:
    void columnText_data();
    void columnText();
    void placeText_data();
    void placeText();
    void pairLabel_data();
    void pairLabel();
    void bannerIndex_data();
    void bannerIndex();
    void boundTextsFollowTheRecord();
};

// Integers are written without group separators, so 1234567 stays "1234567" in any locale. Text
// keeps its outer blanks, and Booleans become the English words "True" and "False".
void tst_OverlayTexts::columnText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    const int integer = int(ColumnKind::Integer), text = int(ColumnKind::Text), boolean = int(ColumnKind::Boolean);
    QTest::newRow("integer in plain decimal") << integer << QVariant(1234567) << u"1234567"_s;
    QTest::newRow("negative integer") << integer << QVariant(-12) << u"-12"_s;
    QTest::newRow("integer NULL") << integer << QVariant() << QString();
    QTest::newRow("text as stored") << text << QVariant(u" 3.0 "_s) << u" 3.0 "_s;
    QTest::newRow("empty text") << text << QVariant(u""_s) << QString();
    QTest::newRow("text NULL") << text << QVariant() << QString();
    QTest::newRow("Boolean true") << boolean << QVariant(true) << u"True"_s;
    QTest::newRow("Boolean false") << boolean << QVariant(false) << u"False"_s;
}

void tst_OverlayTexts::columnText()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(OverlayTexts::columnText(ColumnKind(kind), value), expected);
}

// The sign carries meaning: a negative place is shown as its absolute value in parentheses, -3 as
// "(3)", and 0 gives no text just as NULL does. The qlonglong row covers a value that arrives in a
// wider integer type.
void tst_OverlayTexts::placeText_data()
{
    QTest::addColumn<QVariant>("place");
    QTest::addColumn<QString>("expected");
    QTest::newRow("5") << QVariant(5) << u"5"_s;
    QTest::newRow("12") << QVariant(12) << u"12"_s;
    QTest::newRow("0 is nothing") << QVariant(0) << QString();
    QTest::newRow("-3 in parentheses") << QVariant(-3) << u"(3)"_s;
    QTest::newRow("-110 in parentheses") << QVariant(qlonglong(-110)) << u"(110)"_s;
    QTest::newRow("NULL is nothing") << QVariant() << QString();
}

void tst_OverlayTexts::placeText()
{
    QFETCH(QVariant, place);
    QFETCH(QString, expected);
    QCOMPARE(OverlayTexts::placeText(place), expected);
}

// The " + " appears when neither surname is NULL. One NULL leaves the other name alone, while two
// empty texts still count as present and give " + ".
void tst_OverlayTexts::pairLabel_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two short surnames") << QVariant(u"Li"_s) << QVariant(u"Wu"_s) << u"Li + Wu"_s;
    QTest::newRow("spaces kept as stored") << QVariant(u"Van Dam"_s) << QVariant(u"O Neil"_s)
                                           << u"Van Dam + O Neil"_s;
    QTest::newRow("A NULL") << QVariant() << QVariant(u"Wu"_s) << u"Wu"_s;
    QTest::newRow("B NULL") << QVariant(u"Li"_s) << QVariant() << u"Li"_s;
    QTest::newRow("both NULL") << QVariant() << QVariant() << QString();
    QTest::newRow("empty texts are no NULL") << QVariant(u""_s) << QVariant(u""_s) << u" + "_s;
}

void tst_OverlayTexts::pairLabel()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(QString, expected);
    QCOMPARE(OverlayTexts::pairLabel(a, b), expected);
}

// Penalties 0 to 4 are their own index. Values outside that range fall back to 0 instead of being
// clamped, so 5 gives 0 and not 4; NULL and a missing record give 0 too.
void tst_OverlayTexts::bannerIndex_data()
{
    QTest::addColumn<bool>("record");
    QTest::addColumn<QVariant>("penalty");
    QTest::addColumn<int>("expected");
    QTest::newRow("no record") << false << QVariant() << 0;
    for (int p = 0; p <= 4; ++p)
        QTest::addRow("%d", p) << true << QVariant(p) << p;
    QTest::newRow("NULL") << true << QVariant() << 0;
    QTest::newRow("7") << true << QVariant(7) << 0;
    QTest::newRow("5") << true << QVariant(5) << 0;
    QTest::newRow("-1") << true << QVariant(-1) << 0;
}

void tst_OverlayTexts::bannerIndex()
{
    QFETCH(bool, record);
    QFETCH(QVariant, penalty);
    QFETCH(int, expected);
    // A new store for each row, so "no record" really means that nothing has been saved. The
    // tested penalty is the only value set in the record.
    ScoreStore store;
    store.bringUpInMemory(TestData::sqlDir());
    if (record) {
        ScoreBValues values;
        values[int(ScoreBField::Penalty)] = penalty;
        store.saveScoreB(values);
    }
    QCOMPARE(OverlayTexts::bannerIndex(store), expected);
}

// An absent record and an unset column such as TeamA both read as empty text, so callers need not
// check for a record first.
void tst_OverlayTexts::boundTextsFollowTheRecord()
{
    ScoreStore store;
    store.bringUpInMemory(TestData::sqlDir());
    QCOMPARE(OverlayTexts::scoreBText(store, ScoreBField::EStart), QString());
    ScoreBValues values;
    values[int(ScoreBField::EStart)] = 7;
    values[int(ScoreBField::DiverA)] = u"Ann Example"_s;
    store.saveScoreB(values);
    QCOMPARE(OverlayTexts::scoreBText(store, ScoreBField::EStart), u"7"_s);
    QCOMPARE(OverlayTexts::scoreBText(store, ScoreBField::DiverA), u"Ann Example"_s);
    QCOMPARE(OverlayTexts::scoreBText(store, ScoreBField::TeamA), QString());
}

// No widgets are involved, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(tst_OverlayTexts)
#include "tst_overlaytexts.moc"
