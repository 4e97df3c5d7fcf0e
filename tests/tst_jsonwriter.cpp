// The pages' JSON writer: the same text QJsonDocument writes, apart from the
// characters that could end a script or start markup.
#include "web/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_JsonWriter : public QObject
{
    Q_OBJECT
private slots:
    void stringsAsQtWritesThem_data();
    void stringsAsQtWritesThem();
    void markupAndLineSeparatorsEscaped_data();
    void markupAndLineSeparatorsEscaped();
    void nestingAndSeparators();
};

namespace {

// Wraps the text in an array because QJsonDocument takes only an array or an object at the top
// level, so both sides can be compared byte for byte.
QByteArray written(const QString &text)
{
    JsonWriter json;
    json.beginArray().string(text).endArray();
    return json.take();
}

} // namespace

void tst_JsonWriter::stringsAsQtWritesThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << u"Diver 12, Harbour Dolphins: 37.50"_s;
    QTest::newRow("quote and backslash") << u"say \"C:\\x\""_s;
    QTest::newRow("named controls") << u"a\bb\fc\nd\re\tf"_s;
    // U+0001 and U+001F have no short escape such as \n; U+007F lies above the range that JSON
    // requires to be escaped.
    QTest::newRow("other controls") << u"\u0001\u001f\u007f end"_s;
    QTest::newRow("latin-1") << u"Zoë Müller-Øst"_s;
    QTest::newRow("farsi") << u"شیرجه ۳ متر"_s;
    QTest::newRow("chinese") << u"跳水 十米台"_s;
    QTest::newRow("astral pair") << u"medal \U0001F947"_s;
    // Half a surrogate pair has no valid UTF-8 form. The three rows put it before an ordinary
    // character, after one, and at the very end, where no next unit can be read.
    QTest::newRow("lone high half") << QString(QChar(0xD83E)) + u"x"_s;
    QTest::newRow("lone low half") << u"x"_s + QString(QChar(0xDD47));
    QTest::newRow("high half last") << u"x"_s + QString(QChar(0xD83E));
}

void tst_JsonWriter::stringsAsQtWritesThem()
{
    QFETCH(QString, text);
    // Qt computes the expected text at run time, so rows hold only input and must avoid the
    // characters that JsonWriter escapes differently.
    QCOMPARE(written(text), QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
}

void tst_JsonWriter::markupAndLineSeparatorsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("script end") << u"</script>"_s << QByteArray(R"(["\u003c/script\u003e"])");
    QTest::newRow("ampersand") << u"A&B"_s << QByteArray(R"(["A\u0026B"])");
    QTest::newRow("line separators") << u"a\u2028b\u2029c"_s << QByteArray(R"(["a\u2028b\u2029c"])");
}

void tst_JsonWriter::markupAndLineSeparatorsEscaped()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    QCOMPARE(written(text), json);
    // Reading the output back must give the original text, so the extra escapes change the
    // spelling but not the content.
    QCOMPARE(QJsonDocument::fromJson(json).array().first().toString(), text);
}

void tst_JsonWriter::nestingAndSeparators()
{
    JsonWriter json;
    json.beginObject();
    json.key(u"empty object").beginObject().endObject();
    json.key(QLatin1StringView("empty array")).beginArray().endArray();
    // The largest qint64 is beyond what a double holds exactly, so it shows that numbers are
    // written as integers.
    json.key(u"numbers").beginArray().number(0).number(-7).number(std::numeric_limits<qint64>::max()).endArray();
    json.key(u"flags").beginArray().boolean(true).boolean(false).null().endArray();
    json.key(u"rows").beginArray();
    json.beginArray().string(u"1"_s).string(u"Maren"_s).endArray();
    // An empty array between two filled containers still needs a comma on both sides.
    json.beginArray().endArray();
    json.beginObject().key(u"a").number(1).key(u"b").beginObject().key(u"c").null().endObject().endObject();
    json.endArray();
    // After nested containers close, the outer object must still know that it has members, or the
    // comma before this key would be lost.
    json.key(u"last").string(u"x"_s);
    json.endObject();
    const QByteArray text = json.take();

    // Compared with fixed text because QJsonObject sorts its keys, whereas the writer keeps the
    // order of the calls.
    QCOMPARE(text, QByteArray(R"({"empty object":{},"empty array":[],"numbers":[0,-7,9223372036854775807],)"
                              R"("flags":[true,false,null],"rows":[["1","Maren"],[],{"a":1,"b":{"c":null}}],"last":"x"})"));
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

QTEST_APPLESS_MAIN(tst_JsonWriter)
#include "tst_jsonwriter.moc"
