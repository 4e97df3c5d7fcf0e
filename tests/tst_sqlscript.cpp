/*
 * Checks how an SQL script is cut into single statements and how a name is quoted for use in SQL.
 * Both tests are tables of input and exact expected output, with no database involved. The
 * statement rows mostly hide a semicolon where it must not cut: in strings, quoted names, comments
 * and trigger bodies. Expected statements carry no closing semicolon and no blanks around them,
 * while the text inside them stays untouched.
 */
#include "core/SqlScript.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_SqlScript : public QObject
{
    Q_OBJECT
private slots:
    void statements_data();
    void statements();
    void quotedIdentifier_data();
    void quotedIdentifier();
};

void tst_SqlScript::statements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two statements, blanks around")
        << u"  CREATE TABLE a (x);\n\nINSERT INTO a VALUES (1);\n"_s
        << QStringList{u"CREATE TABLE a (x)"_s, u"INSERT INTO a VALUES (1)"_s};
    QTest::newRow("last statement without semicolon")
        << u"SELECT 1; SELECT 2"_s << QStringList{u"SELECT 1"_s, u"SELECT 2"_s};
    QTest::newRow("empty text") << QString() << QStringList{};
    // Pieces with nothing to execute are dropped and do not appear as empty statements.
    QTest::newRow("only blanks, comments and semicolons")
        << u"-- head\n ;; /* nothing */ ;\n-- tail"_s << QStringList{};
    QTest::newRow("semicolon in a string")
        << u"INSERT INTO a VALUES ('x;y'); SELECT 2"_s
        << QStringList{u"INSERT INTO a VALUES ('x;y')"_s, u"SELECT 2"_s};
    // The doubled quote is one quote within the string. Taken as the string's end and a new start
    // it would cut in the same places, but the text has to come back with both quotes.
    QTest::newRow("doubled quote inside a string")
        << u"INSERT INTO a VALUES ('it''s; fine'); SELECT 2"_s
        << QStringList{u"INSERT INTO a VALUES ('it''s; fine')"_s, u"SELECT 2"_s};
    QTest::newRow("semicolon in a double-quoted identifier")
        << u"CREATE TABLE \"a;\"\"b\" (x); SELECT 2"_s
        << QStringList{u"CREATE TABLE \"a;\"\"b\" (x)"_s, u"SELECT 2"_s};
    QTest::newRow("semicolon in bracket and backtick identifiers")
        << u"SELECT [a;b], `c;d` FROM t; SELECT 2"_s
        << QStringList{u"SELECT [a;b], `c;d` FROM t"_s, u"SELECT 2"_s};
    QTest::newRow("semicolon in a line comment")
        << u"SELECT 1; -- not; a separator\nSELECT 2;"_s << QStringList{u"SELECT 1"_s, u"SELECT 2"_s};
    // A comment with more statement text after it stays in the result, whereas comments before or
    // after a statement are left out.
    QTest::newRow("semicolon in a block comment inside a statement")
        << u"SELECT 1 /* a; b */ + 1; SELECT 2"_s
        << QStringList{u"SELECT 1 /* a; b */ + 1"_s, u"SELECT 2"_s};
    QTest::newRow("block comment over several lines between statements")
        << u"SELECT 1;\n/* one;\n two; */\nSELECT 2;"_s << QStringList{u"SELECT 1"_s, u"SELECT 2"_s};
    QTest::newRow("comment marks inside strings")
        << u"SELECT '--;'; SELECT '/*;'; SELECT 3"_s
        << QStringList{u"SELECT '--;'"_s, u"SELECT '/*;'"_s, u"SELECT 3"_s};
    QTest::newRow("single minus and slash are operators")
        << u"SELECT 3 - 1; SELECT 4 / 2"_s << QStringList{u"SELECT 3 - 1"_s, u"SELECT 4 / 2"_s};
    // The semicolon ends the statement only because the line break has closed the comment; on the
    // same line it would belong to the comment.
    QTest::newRow("comment right before the semicolon")
        << u"SELECT 1 -- one\n; SELECT 2"_s << QStringList{u"SELECT 1"_s, u"SELECT 2"_s};
    // The carriage return counts as a blank, so none is left at the start or end of a statement.
    QTest::newRow("CRLF line ends")
        << u"SELECT 1;\r\n-- x;\r\nSELECT 2;\r\n"_s << QStringList{u"SELECT 1"_s, u"SELECT 2"_s};
    // Inside BEGIN and END a semicolon ends only an inner statement. The first one that cuts is
    // the one after END, so three are kept and the trigger comes back whole.
    QTest::newRow("trigger body keeps its semicolons")
        << u"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET x = 1; DELETE FROM c; END; SELECT 1"_s
        << QStringList{u"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET x = 1; DELETE FROM c; END"_s,
                       u"SELECT 1"_s};
    // Lower case keywords must work too. The END in quotes and the letters "end" within legend
    // must not close the body, and SELECT 2 follows the last semicolon without a blank.
    QTest::newRow("temporary trigger, END only as a whole word outside strings")
        << u"create temp trigger t after insert on a begin insert into c values ('END'); select legend; end;"
           u"SELECT 2"_s
        << QStringList{u"create temp trigger t after insert on a begin insert into c values ('END'); "
                       u"select legend; end"_s,
                       u"SELECT 2"_s};
    // The open quote swallows the semicolon, so everything comes back as one statement and no text
    // is lost.
    QTest::newRow("unterminated string runs to the end")
        << u"SELECT 'a; SELECT 2"_s << QStringList{u"SELECT 'a; SELECT 2"_s};
    // Unlike the open string above, an open comment holds nothing to execute, so it is cut off
    // with the blank before it.
    QTest::newRow("unterminated comment runs to the end")
        << u"SELECT 1 /* a; SELECT 2"_s << QStringList{u"SELECT 1"_s};
}

void tst_SqlScript::statements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QCOMPARE(SqlScript::statements(script), expected);
}

void tst_SqlScript::quotedIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"ScoreB"_s << u"\"ScoreB\""_s;
    // Each inner quote is doubled, so a"b becomes "a""b" and the name cannot end early.
    QTest::newRow("quote inside doubled") << u"a\"b"_s << u"\"a\"\"b\""_s;
    QTest::newRow("semicolon and blank kept") << u"x; y"_s << u"\"x; y\""_s;
}

void tst_SqlScript::quotedIdentifier()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(SqlScript::quotedIdentifier(name), expected);
}

QTEST_GUILESS_MAIN(tst_SqlScript)
#include "tst_sqlscript.moc"
