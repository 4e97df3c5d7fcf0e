/*
 * Checks how text items turn into whole numbers, Booleans, size-limited text and finally typed
 * column values. Qt Test runs the slot ending in _data first, then calls the slot of the same name
 * without that ending once per row, and QFETCH reads the row's cells by column name. The parsers
 * and the cutting are tested alone; the last test drives toColumn, whose result depends on the
 * column and which adds rules for empty items, a second try with the point replaced, and error
 * texts. Rows share no state.
 */
#include "update/ItemConversion.h"
#include "update/WholeNumber.h"

#include "support/UpdateRecordFixture.h"

#include <QTest>

// Qt Test finds the tests through the meta-object, so they must stay private slots. Because
// Q_OBJECT stands in a .cpp file, the .moc include at the end is needed as well.
class tst_ItemConversion : public QObject
{
    Q_OBJECT
private slots:
    void wholeNumber_data();
    void wholeNumber();
    void boolean_data();
    void boolean();
    void cutToSize_data();
    void cutToSize();
    void toColumn_data();
    void toColumn();
};

void tst_ItemConversion::wholeNumber_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    // Reads UTF-16 up to the terminating null, so rows can hold characters outside ASCII whatever
    // the encoding of the source file.
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    QTest::newRow("digits") << s(u"12") << true << 12;
    QTest::newRow("leading blanks") << s(u"   12") << true << 12;
    QTest::newRow("plus") << s(u"+3") << true << 3;
    QTest::newRow("minus") << s(u"-45") << true << -45;
    QTest::newRow("minus zero") << s(u"-0") << true << 0;
    QTest::newRow("leading zeros") << s(u"007") << true << 7;
    QTest::newRow("blanks then sign") << s(u" -8") << true << -8;
    QTest::newRow("largest") << s(u"2147483647") << true << 2147483647;
    // 2147483648 does not fit an int, so writing the value as one negated literal would give a
    // wider type than the int column; the subtraction stays within int.
    QTest::newRow("smallest") << s(u"-2147483648") << true << int(-2147483647 - 1);
    // Leading zeros must not count towards the range, so a limit on the number of digits would
    // wrongly reject this row.
    QTest::newRow("many leading zeros") << s(u"000000000000000000002147483647") << true << 2147483647;

    // From here on the items are rejected. Their 0 only fills the column, as the test reads the
    // value for valid rows alone.
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("blanks only") << s(u"   ") << false << 0;
    QTest::newRow("sign only") << s(u"+") << false << 0;
    QTest::newRow("trailing blank") << s(u"12 ") << false << 0;
    QTest::newRow("blank after sign") << s(u"- 3") << false << 0;
    QTest::newRow("two signs") << s(u"+-3") << false << 0;
    QTest::newRow("decimal point") << s(u"1.5") << false << 0;
    QTest::newRow("decimal comma") << s(u"1,5") << false << 0;
    QTest::newRow("one past the largest") << s(u"2147483648") << false << 0;
    QTest::newRow("one below the smallest") << s(u"-2147483649") << false << 0;
    // This exceeds even 64 bits, so a parser that adds up digits in a qint64 and checks the range
    // only at the end would overflow first.
    QTest::newRow("far too large") << s(u"99999999999999999999") << false << 0;
    QTest::newRow("letters") << s(u"abc") << false << 0;
    QTest::newRow("exponent") << s(u"1e3") << false << 0;
    QTest::newRow("hexadecimal") << s(u"0x10") << false << 0;
    QTest::newRow("dollar hexadecimal") << s(u"$10") << false << 0;
    // Only spaces may lead; a tab is no blank here.
    QTest::newRow("leading tab") << s(u"\t12") << false << 0;
    // QChar::isDigit() accepts these and the full-width digits below, so the parser has to test
    // for '0' to '9' itself.
    QTest::newRow("Arabic-Indic digits") << s(u"\u0661\u0662") << false << 0;
    QTest::newRow("full-width digits") << s(u"\uFF11\uFF12") << false << 0;
}

void tst_ItemConversion::wholeNumber()
{
    QFETCH(QString, item);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // parse reports failure as an empty optional and require as an error quoting the item; both
    // must agree on every row.
    const std::optional<qint32> parsed = WholeNumber::parse(item);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, value);
        QCOMPARE(WholeNumber::require(item), value);
    } else {
        QCOMPARE(errorOf([&] { WholeNumber::require(item); }),
                 QStringLiteral("'%1' is not a valid integer value").arg(item));
    }
}

void tst_ItemConversion::boolean_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("expected"); // 0 false, 1 true, -1 rejected

    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    QTest::newRow("f") << s(u"f") << 0;
    QTest::newRow("F") << s(u"F") << 0;
    // Any beginning of "false" or "true" counts, in any mix of case: "fa" is false and "tRu" is
    // true, while "falsey" runs past the word and fails.
    QTest::newRow("fa") << s(u"fa") << 0;
    QTest::newRow("FALSE") << s(u"FALSE") << 0;
    QTest::newRow("fAlSe") << s(u"fAlSe") << 0;
    QTest::newRow("t") << s(u"t") << 1;
    QTest::newRow("T") << s(u"T") << 1;
    QTest::newRow("tRu") << s(u"tRu") << 1;
    QTest::newRow("True") << s(u"True") << 1;
    QTest::newRow("yes") << s(u"yes") << -1;
    QTest::newRow("0") << s(u"0") << -1;
    QTest::newRow("1") << s(u"1") << -1;
    QTest::newRow("longer than False") << s(u"falsey") << -1;
    QTest::newRow("longer than True") << s(u"truer") << -1;
    QTest::newRow("leading blank") << s(u" t") << -1;
    QTest::newRow("trailing blank") << s(u"t ") << -1;
    // U+017F folds to "s" under Unicode rules, so a case-insensitive comparison that folds this
    // way would take the item for "FALS".
    QTest::newRow("long s that folds to s") << s(u"FAL\u017F") << -1;
    QTest::newRow("full-width T") << s(u"\uFF34") << -1;
    // An empty string is a beginning of both words, so it needs a rejection of its own.
    QTest::newRow("empty") << QString() << -1;
}

void tst_ItemConversion::boolean()
{
    QFETCH(QString, item);
    QFETCH(int, expected);
    const std::optional<bool> parsed = ItemConversion::parseBoolean(item);
    QCOMPARE(parsed.has_value(), expected >= 0);
    if (parsed)
        QCOMPARE(*parsed, expected == 1);
}

void tst_ItemConversion::cutToSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("cut");

    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    QTest::newRow("shorter") << s(u"ab") << 4 << s(u"ab");
    QTest::newRow("exact") << s(u"abcd") << 4 << s(u"abcd");
    QTest::newRow("longer") << s(u"abcdef") << 4 << s(u"abcd");
    QTest::newRow("blanks count") << s(u"  ab  ") << 3 << s(u"  a");
    // Size counts UTF-16 units. The swimmer takes two, so "a" plus the pair is exactly 3 and stays
    // whole.
    QTest::newRow("pair kept whole") << s(u"a\U0001F3CA") << 3 << s(u"a\U0001F3CA");
    // A plain cut at 3 would keep "ab" and the first half of the pair. The half is dropped too, so
    // the result has 2 units, one below the limit.
    QTest::newRow("pair not split") << s(u"ab\U0001F3CAc") << 3 << s(u"ab");
    QTest::newRow("size one") << s(u"AB") << 1 << s(u"A");
}

void tst_ItemConversion::cutToSize()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QString, cut);
    QCOMPARE(ItemConversion::cutToSize(text, size), cut);
}

void tst_ItemConversion::toColumn_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error");

    const QString comma = QStringLiteral(",");
    const QString point = QStringLiteral(".");
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    // Gives the cells the exact types of the columns, which Qt Test insists on: the enum becomes
    // an int, and a plain true or 12 becomes a QVariant. Leaving out the error means that the
    // conversion must succeed.
    const auto row = [](const char *name, ScoreBField field, const QString &item, const QString &separator,
                        const QVariant &value, const QString &error = QString()) {
        QTest::newRow(name) << int(field) << item << separator << value << error;
    };

    row("Boolean t", ScoreBField::NewEvent, s(u"t"), comma, true);
    row("Boolean FALSE", ScoreBField::NewEvent, s(u"FALSE"), comma, false);
    // The Boolean parser rejects an empty item, so toColumn has to handle emptiness before parsing
    // to arrive at NULL.
    row("Boolean empty is NULL", ScoreBField::NewEvent, QString(), comma, QVariant());
    row("Boolean yes", ScoreBField::NewEvent, s(u"yes"), comma, QVariant(),
        s(u"'yes' is not a valid boolean value for field 'NewEvent'"));
    row("Boolean 1", ScoreBField::Synch, s(u"1"), point, QVariant(),
        s(u"'1' is not a valid boolean value for field 'Synch'"));
    // The first try with "t.f" fails, the point is replaced by the separator, and "t,f" fails too.
    // The message quotes the second form, not the item passed in.
    row("Boolean second try names the retried item", ScoreBField::DoNotRank, s(u"t.f"), comma, QVariant(),
        s(u"'t,f' is not a valid boolean value for field 'DoNotRank'"));

    row("integer with leading blanks", ScoreBField::ERound, s(u" 12"), comma, 12);
    row("integer with plus", ScoreBField::EAttempt, s(u"+3"), comma, 3);
    row("integer minus zero", ScoreBField::Penalty, s(u"-0"), comma, 0);
    row("integer empty is NULL", ScoreBField::TeamEvent, QString(), comma, QVariant());
    row("integer 1.5, comma locale", ScoreBField::EStart, s(u"1.5"), comma, QVariant(),
        s(u"'1,5' is not a valid integer value for field 'EStart'"));
    row("integer 1.5, point locale", ScoreBField::EStart, s(u"1.5"), point, QVariant(),
        s(u"'1.5' is not a valid integer value for field 'EStart'"));
    row("integer out of range", ScoreBField::NoOfDivers, s(u"2147483648"), comma, QVariant(),
        s(u"'2147483648' is not a valid integer value for field 'NoOfDivers'"));
    row("integer letters", ScoreBField::SBMode, s(u"abc"), comma, QVariant(),
        s(u"'abc' is not a valid integer value for field 'SBMode'"));
    // A lone blank is not empty, so it goes to the parser and fails instead of becoming NULL.
    row("integer blank only", ScoreBField::Jdgs, s(u" "), comma, QVariant(),
        s(u"' ' is not a valid integer value for field 'Jdgs'"));
    // A separator that takes the point away makes the second try succeed.
    row("integer accepted at the second try", ScoreBField::BackGrnd, s(u"16.777"), QString(), 16777);

    row("text as it stands", ScoreBField::DiverA, s(u" Aster Quill -- QRV "), comma, s(u" Aster Quill -- QRV "));
    // Text takes no part in the replacement of the point: even with a comma as separator, "2.8" is
    // stored unchanged.
    row("text keeps its point", ScoreBField::Tariff, s(u"2.8"), comma, s(u"2.8"));
    row("text empty is empty, not NULL", ScoreBField::J1, QString(), comma, QStringLiteral(""));
    row("text cut to one", ScoreBField::Position, s(u"BX"), comma, s(u"B"));
    row("text cut to four", ScoreBField::DiveNo, s(u"5253BX"), comma, s(u"5253"));
    row("text cut to fifty", ScoreBField::EventTitle, QString(60, u'E'), comma, QString(50, u'E'));
    row("text that looks like a number", ScoreBField::Place, s(u"P3"), comma, s(u"P3"));
    // The column decides the conversion, never the look of the item: "yes" is plain text here and
    // is cut to the column's size of one.
    row("text that looks like a Boolean", ScoreBField::Stations, s(u"yes"), comma, s(u"y"));
}

void tst_ItemConversion::toColumn()
{
    QFETCH(int, field);
    QFETCH(QString, item);
    QFETCH(QString, separator);
    QFETCH(QVariant, value);
    QFETCH(QString, error);
    // The enumerator's number serves as index into the table, so ScoreBField and
    // ScoreTables::ScoreB must keep the same order.
    const ColumnDef &column = ScoreTables::ScoreB[field];
    // Stays an invalid QVariant when the conversion fails, which is why rows with an error expect
    // QVariant(). NULL rows expect the same value and differ only in their empty error text.
    QVariant actual;
    QCOMPARE(errorOf([&] { actual = ItemConversion::toColumn(item, column, separator); }), error);
    QUORVANE_COMPARE_VALUE(actual, value);
}

QTEST_GUILESS_MAIN(tst_ItemConversion)
#include "tst_itemconversion.moc"
