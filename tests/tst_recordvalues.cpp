/*
 * Checks how the text items of an update record become typed values for saving, in two forms: the
 * ScoreB columns, and the entries that follow them with six items each. UpdateRecordFixture builds
 * the records, and RecordValues converts them using the decimal separator it is given. The
 * accepted cases fix the exact stored value, including NULL against empty text. The rejected cases
 * fix the error message, which also shows the order in which items are read.
 */
#include "update/RecordValues.h"

#include "support/UpdateRecordFixture.h"

#include <QTest>

namespace {

// The separator is passed in explicitly, so the expected texts do not depend on the locale of the
// machine running the tests.
const QString Comma = QStringLiteral(",");
const QString Point = QStringLiteral(".");

} // namespace

class tst_RecordValues : public QObject
{
    Q_OBJECT
private slots:
    void scoreBTakesEveryColumnInOrder();
    void scoreBKinds();
    void scoreBRejects_data();
    void scoreBRejects();
    void entry_data();
    void entry();
    void entryRejects_data();
    void entryRejects();
    void entriesByNumber();
};

// Fills the text and integer columns through the same table that defines their order, then expects
// each value back at its own index. Boolean columns are left as the fixture made them and must
// read as false.
void tst_RecordValues::scoreBTakesEveryColumnInOrder()
{
    // Each text column gets its own position's item, so a shifted position shows.
    UpdateRecordFixture fixture;
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i) {
        // A single character cannot be shortened by a column's width, so only the position is
        // tested. Integers use 1000 + i, which is different for each column.
        if (ScoreTables::ScoreB[i].kind == ColumnKind::Text)
            fixture.setItem(UpdateRecord::FirstColumnPosition + i, QString::number(i).first(1));
        else if (ScoreTables::ScoreB[i].kind == ColumnKind::Integer)
            fixture.setItem(UpdateRecord::FirstColumnPosition + i, QString::number(1000 + i));
    }
    // Filled items before and after the columns would turn up in the values if reading started too
    // early or ran on too long.
    fixture.setItem(3, QStringLiteral("header")).addEntry(QStringLiteral("1"), QStringLiteral("9"),
        QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("1"), QStringLiteral("c"));
    const ScoreBValues values = RecordValues(Point).scoreB(fixture.record());
    for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i) {
        const ColumnDef &column = ScoreTables::ScoreB[i];
        if (column.kind == ColumnKind::Text)
            QUORVANE_COMPARE_VALUE(values[i], QVariant(QString::number(i).first(1)));
        else if (column.kind == ColumnKind::Integer)
            QUORVANE_COMPARE_VALUE(values[i], QVariant(1000 + i));
        else
            QUORVANE_COMPARE_VALUE(values[i], QVariant(false));
    }
}

// One record covers the rules by kind. Booleans accept "t" and "FALSE" in either case, and an
// integer may have a leading blank. Empty input becomes NULL for Booleans and integers but stays
// empty text for a text column such as J11. A text that is too long is cut, MeetTitle from 51
// characters to 50, and not rejected.
void tst_RecordValues::scoreBKinds()
{
    UpdateRecordFixture fixture;
    fixture.set(ScoreBField::NewEvent, QStringLiteral("t"))
        .set(ScoreBField::Synch, QStringLiteral("FALSE"))
        .set(ScoreBField::DoNotRank, QString())
        .set(ScoreBField::ERound, QStringLiteral(" 12"))
        .set(ScoreBField::Penalty, QString())
        .set(ScoreBField::DiverA, QStringLiteral("Aster Quill -- Orvik"))
        .set(ScoreBField::Tariff, QStringLiteral("2.8"))
        .set(ScoreBField::Points, QStringLiteral("67.20"))
        .set(ScoreBField::J11, QString())
        .set(ScoreBField::MeetTitle, QString(51, u'M'))
        .set(ScoreBField::TeamCodeB2, QStringLiteral("QRVX"));
    const ScoreBValues values = RecordValues(Comma).scoreB(fixture.record());
    const auto at = [&](ScoreBField field) { return values[int(field)]; };
    QUORVANE_COMPARE_VALUE(at(ScoreBField::NewEvent), QVariant(true));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::Synch), QVariant(false));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::DoNotRank), QVariant());
    QUORVANE_COMPARE_VALUE(at(ScoreBField::ERound), QVariant(12));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::Penalty), QVariant());
    QUORVANE_COMPARE_VALUE(at(ScoreBField::DiverA), QVariant(QStringLiteral("Aster Quill -- Orvik")));
    // Localising and the other adjustments come after the record is saved.
    QUORVANE_COMPARE_VALUE(at(ScoreBField::Tariff), QVariant(QStringLiteral("2.8")));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::Points), QVariant(QStringLiteral("67.20")));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::J11), QVariant(QStringLiteral("")));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::MeetTitle), QVariant(QString(50, u'M')));
    QUORVANE_COMPARE_VALUE(at(ScoreBField::TeamCodeB2), QVariant(QStringLiteral("QRVX")));
}

void tst_RecordValues::scoreBRejects_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("error");

    QTest::newRow("last column")
        << UpdateRecordFixture().set(ScoreBField::TeamEvent, QStringLiteral("x")).items() << Comma
        << QStringLiteral("'x' is not a valid integer value for field 'TeamEvent'");
    // NewEvent is named although ERound was set first, so the order of the columns decides and not
    // the order of the set() calls.
    QTest::newRow("first bad column in order is named")
        << UpdateRecordFixture()
               .set(ScoreBField::ERound, QStringLiteral("abc"))
               .set(ScoreBField::NewEvent, QStringLiteral("yes"))
               .items()
        << Comma << QStringLiteral("'yes' is not a valid boolean value for field 'NewEvent'");
    // The message shows "1,5" for the input "1.5": an integer column's text is localised before it
    // is finally refused. Entry items behave differently, as the "4.0" row of entryRejects_data()
    // shows.
    QTest::newRow("integer column given 1.5 in a comma locale")
        << UpdateRecordFixture().set(ScoreBField::NoOfRounds, QStringLiteral("1.5")).items() << Comma
        << QStringLiteral("'1,5' is not a valid integer value for field 'NoOfRounds'");
    // 72 items have the indexes 0 to 71, so reading the last column at index 72 fails. A short
    // record is an error and is not filled up with NULLs.
    QTest::newRow("record without its last column")
        << UpdateRecordFixture().truncate(72).items() << Comma << QStringLiteral("List index out of bounds (72)");
}

void tst_RecordValues::scoreBRejects()
{
    QFETCH(QStringList, items);
    QFETCH(QString, separator);
    QFETCH(QString, error);
    QCOMPARE(errorOf([&] { RecordValues(separator).scoreB(UpdateRecord(items)); }), error);
}

// Place and score depend on each other. With a place, an empty score or "NoScore" is stored as
// NULL; without one, both are stored as "NoScore". Any other score is localised and cut to 8
// characters.
void tst_RecordValues::entry_data()
{
    QTest::addColumn<QStringList>("items"); // place, score, round, name, start order, team code
    QTest::addColumn<bool>("doNotRank");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QVariant>("place");
    QTest::addColumn<QVariant>("score");

    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    // Only place and score vary; the other four items are fixed here and checked with the same
    // constants in entry().
    const auto row = [](const char *name, const QString &place, const QString &score, bool doNotRank,
                        const QString &separator, const QVariant &storedPlace, const QVariant &storedScore) {
        QTest::newRow(name) << QStringList{place, score, QStringLiteral("3"), QStringLiteral("Aster Quill"),
                                           QStringLiteral("12"), QStringLiteral("QRV")}
                            << doNotRank << separator << storedPlace << storedScore;
    };
    const QVariant null;

    row("placed, comma locale", s(u"4"), s(u"345.60"), false, Comma, 4, s(u"345,60"));
    row("placed, point locale", s(u"4"), s(u"345.60"), false, Point, 4, s(u"345.60"));
    row("no place, score", QString(), s(u"345.60"), false, Comma, null, s(u"345,60"));
    row("place, empty score", s(u"4"), QString(), false, Comma, 4, null);
    row("no place, empty score", QString(), QString(), false, Comma, null, s(u"NoScore"));
    row("place, literal NoScore", s(u"4"), s(u"NoScore"), false, Comma, 4, null);
    row("no place, literal NoScore", QString(), s(u"NoScore"), false, Comma, null, s(u"NoScore"));
    // The word is matched by exact case, so "noscore" passes through as an ordinary score.
    row("other spelling of NoScore is a score", s(u"4"), s(u"noscore"), false, Comma, 4, s(u"noscore"));
    row("place 1000 is no place", s(u"1000"), s(u"12.5"), false, Comma, null, s(u"12,5"));
    // The number is compared after conversion, so " +01000" also means no place. Its empty score
    // then becomes "NoScore", which shows that the place is settled before the score.
    row("place reading 1000 is no place", s(u" +01000"), QString(), false, Comma, null, s(u"NoScore"));
    row("place with leading blanks", s(u"  3"), s(u"1"), false, Comma, 3, s(u"1"));
    row("place 0", s(u"0"), s(u"1"), false, Comma, 0, s(u"1"));
    row("DoNotRank drops the place", s(u"4"), s(u"345.60"), true, Comma, null, s(u"345,60"));
    // Under DoNotRank the place is not converted at all, so "P3" raises no error here, although
    // entryRejects_data() has it refused for a ranked list.
    row("DoNotRank, non-numeric place", s(u"P3"), s(u"1"), true, Comma, null, s(u"1"));
    row("DoNotRank, empty score", s(u"4"), QString(), true, Comma, null, s(u"NoScore"));
    row("12-character score cut to 8", s(u"4"), s(u"123456789012"), false, Point, 4, s(u"12345678"));
    // Localising comes before cutting: "1234567.89" becomes "1234567,89" and then "1234567,",
    // whose eighth character is the separator.
    row("score cut after localising", QString(), s(u"1234567.89"), false, Comma, null, s(u"1234567,"));
}

void tst_RecordValues::entry()
{
    QFETCH(QStringList, items);
    QFETCH(bool, doNotRank);
    QFETCH(QString, separator);
    QFETCH(QVariant, place);
    QFETCH(QVariant, score);
    UpdateRecordFixture fixture;
    fixture.addEntry(items[0], items[1], items[2], items[3], items[4], items[5]);
    const TempResultValues values = RecordValues(separator).entry(fixture.record(), 0, doNotRank);
    QUORVANE_COMPARE_VALUE(values[int(TempResultField::Place)], place);
    QUORVANE_COMPARE_VALUE(values[int(TempResultField::Score)], score);
    QUORVANE_COMPARE_VALUE(values[int(TempResultField::StartOrder)], QVariant(12));
    QUORVANE_COMPARE_VALUE(values[int(TempResultField::Round)], QVariant(3));
    QUORVANE_COMPARE_VALUE(values[int(TempResultField::Name)], QVariant(QStringLiteral("Aster Quill")));
    QUORVANE_COMPARE_VALUE(values[int(TempResultField::TCode)], QVariant(QStringLiteral("QRV")));
}

// The messages name no field, unlike those for ScoreB columns. Rows with two bad items show the
// reading order: place, then round, then start order.
void tst_RecordValues::entryRejects_data()
{
    QTest::addColumn<QStringList>("items"); // place, score, round, name, start order, team code
    QTest::addColumn<bool>("doNotRank");
    QTest::addColumn<QString>("error");

    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    const auto row = [](const char *name, const QStringList &items, bool doNotRank, const QString &error) {
        QTest::newRow(name) << items << doNotRank << error;
    };
    row("place with P", {s(u"P3"), s(u"1"), s(u"1"), s(u"n"), s(u"1"), s(u"c")}, false,
        s(u"'P3' is not a valid integer value"));
    // The text is quoted as it came, "4.0", even with a comma as separator, so no localised form
    // is tried.
    row("place with a point, no second try", {s(u"4.0"), s(u"1"), s(u"1"), s(u"n"), s(u"1"), s(u"c")}, false,
        s(u"'4.0' is not a valid integer value"));
    row("empty round", {s(u"1"), s(u"1"), QString(), s(u"n"), s(u"1"), s(u"c")}, false,
        s(u"'' is not a valid integer value"));
    // The place "x" is skipped under DoNotRank, which makes the round the first item to fail.
    row("bad round under DoNotRank", {s(u"x"), s(u"1"), s(u"R2"), s(u"n"), s(u"1"), s(u"c")}, true,
        s(u"'R2' is not a valid integer value"));
    row("bad start order", {s(u"1"), s(u"1"), s(u"1"), s(u"n"), s(u"1.5"), s(u"c")}, false,
        s(u"'1.5' is not a valid integer value"));
    row("round named before start order", {s(u"1"), s(u"1"), s(u"r"), s(u"n"), s(u"s"), s(u"c")}, false,
        s(u"'r' is not a valid integer value"));
    row("place named before round", {s(u"p"), s(u"1"), s(u"r"), s(u"n"), s(u"1"), s(u"c")}, false,
        s(u"'p' is not a valid integer value"));
}

void tst_RecordValues::entryRejects()
{
    QFETCH(QStringList, items);
    QFETCH(bool, doNotRank);
    QFETCH(QString, error);
    UpdateRecordFixture fixture;
    fixture.addEntry(items[0], items[1], items[2], items[3], items[4], items[5]);
    QCOMPARE(errorOf([&] { RecordValues(Comma).entry(fixture.record(), 0, doNotRank); }), error);
}

// Entries are numbered from 0 and take six items each. The second and third are read without
// reading the first, so the result must depend only on the number given. Names are cut to 50
// characters and team codes to 9, "Orvik Diving" to "Orvik Div"; outer blanks in a name are kept.
void tst_RecordValues::entriesByNumber()
{
    UpdateRecordFixture fixture;
    fixture.addEntry(QStringLiteral("1"), QStringLiteral("301.50"), QStringLiteral("6"),
                     QStringLiteral("Aster Quill"), QStringLiteral("2"), QStringLiteral("QRV"))
        .addEntry(QString(), QString(), QStringLiteral("6"), QString(52, u'N') + QStringLiteral("xy"),
                  QStringLiteral("1"), QStringLiteral("Orvik Diving"))
        .addEntry(QStringLiteral("2"), QStringLiteral("288.15"), QStringLiteral("5"),
                  QStringLiteral(" Bryn Talloway "), QStringLiteral("3"), QString());
    const UpdateRecord record = fixture.record();
    const RecordValues values(Comma);

    const TempResultValues second = values.entry(record, 1, false);
    QUORVANE_COMPARE_VALUE(second[int(TempResultField::Place)], QVariant());
    QUORVANE_COMPARE_VALUE(second[int(TempResultField::Score)], QVariant(QStringLiteral("NoScore")));
    QUORVANE_COMPARE_VALUE(second[int(TempResultField::StartOrder)], QVariant(1));
    QUORVANE_COMPARE_VALUE(second[int(TempResultField::Name)], QVariant(QString(50, u'N')));
    QUORVANE_COMPARE_VALUE(second[int(TempResultField::TCode)], QVariant(QStringLiteral("Orvik Div")));

    const TempResultValues third = values.entry(record, 2, false);
    QUORVANE_COMPARE_VALUE(third[int(TempResultField::Place)], QVariant(2));
    QUORVANE_COMPARE_VALUE(third[int(TempResultField::Score)], QVariant(QStringLiteral("288,15")));
    QUORVANE_COMPARE_VALUE(third[int(TempResultField::StartOrder)], QVariant(3));
    QUORVANE_COMPARE_VALUE(third[int(TempResultField::Round)], QVariant(5));
    QUORVANE_COMPARE_VALUE(third[int(TempResultField::Name)], QVariant(QStringLiteral(" Bryn Talloway ")));
    QUORVANE_COMPARE_VALUE(third[int(TempResultField::TCode)], QVariant(QStringLiteral("")));

    // The entries start at index 73, so entry 3 would begin at 73 + 3 * 6 = 91, just past the
    // record's 91 items.
    QCOMPARE(errorOf([&] { values.entry(record, 3, false); }), QStringLiteral("List index out of bounds (91)"));
    // The third entry covers the indexes 85 to 90. Keeping 89 items removes its last two, and the
    // error names 89, the first one missing.
    const UpdateRecord cut(record.items().first(89));
    QCOMPARE(errorOf([&] { values.entry(cut, 2, false); }), QStringLiteral("List index out of bounds (89)"));
}

QTEST_GUILESS_MAIN(tst_RecordValues)
#include "tst_recordvalues.moc"
