/*
 * Checks how the bytes of an update file become text and then lines. A byte order mark decides the
 * encoding if there is one, otherwise the code page given to the constructor does; bytes that
 * stand for no character become U+FFFD instead of raising an error. The input is written out by
 * hand or made with Qt's encoder or the C library's iconv. The line tests start from decoded text,
 * while firstLineOf takes raw bytes through both steps.
 */
#include "update/AnsiCodePage.h"
#include "update/UpdateFileText.h"

#include "support/UpdateRecordFixture.h"

#include <QStringEncoder>
#include <QTest>

#include <cerrno>
#include <iconv.h>

namespace {

// The text in a code page, by the C library's converter; an empty result
// when the text has a character the code page lacks.
QByteArray encodeIn(const char *codePage, const QString &text)
{
    iconv_t cd = iconv_open(codePage, "UTF-8");
    // iconv_open reports failure by -1 cast to the descriptor type, not by a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QByteArray();
    QByteArray in = text.toUtf8();
    // Leaves room for growth: four bytes out for each byte in, and 16 more for what the final call
    // may write.
    QByteArray out(in.size() * 4 + 16, '\0');
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // A call without input writes out what the converter still holds back; without it the
    // Vietnamese sample could lose its final a.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    // Checked after iconv_close so that the descriptor is released on failure too. What was
    // written before the fault is dropped, not returned as a shortened text.
    if (rc == size_t(-1))
        return QByteArray();
    // outPtr stands behind the last byte written, so the difference is the true length.
    out.resize(outPtr - out.data());
    return out;
}

// QStringEncoder writes no mark unless asked to, so it is put in front by hand. QByteArray(mark)
// reads up to a zero byte, and the marks used here have none.
QByteArray withMark(const char *mark, QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding);
    return QByteArray(mark) + QByteArray(encoder.encode(text));
}

} // namespace

class tst_UpdateFileText : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void undecodableBytes_data();
    void undecodableBytes();
    void unknownCodePage();
    void lines_data();
    void lines();
    void noLine_data();
    void noLine();
    void systemLocaleDecodes();
};

void tst_UpdateFileText::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");

    const QString western = QStringLiteral("Zoë Ærlig|½|2€|é");
    QTest::newRow("UTF-8 with mark")
        << withMark("\xEF\xBB\xBF", QStringConverter::Utf8, western) << 1252 << western;
    // Code page 1250 here, and 1251 in the next row, must have no effect, because the mark
    // decides.
    QTest::newRow("UTF-16 LE with mark")
        << withMark("\xFF\xFE", QStringConverter::Utf16LE, western) << 1250 << western;
    QTest::newRow("UTF-16 BE with mark")
        << withMark("\xFE\xFF", QStringConverter::Utf16BE, western) << 1251 << western;
    QTest::newRow("UTF-16 LE, outside the basic plane")
        << withMark("\xFF\xFE", QStringConverter::Utf16LE, QStringLiteral("A\U0001F3CA|"))
        << 1252 << QStringLiteral("A\U0001F3CA|");
    QTest::newRow("UTF-8 without mark, plain ASCII")
        << QByteArray("UPDATE|a b|1|^") << 1252 << QStringLiteral("UPDATE|a b|1|^");
    // C3 A9 is é in UTF-8, but in CP1252 each byte is a character of its own: C3 is Ã and A9 is ©.
    QTest::newRow("UTF-8 without mark is read as ANSI")
        << QByteArray("\xC3\xA9") << 1252 << QStringLiteral("Ã©");
    QTest::newRow("only the first mark is dropped")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << 1252 << QStringLiteral("\uFEFFx");
    QTest::newRow("a mark alone") << QByteArray("\xFF\xFE") << 1252 << QString();
    QTest::newRow("no bytes") << QByteArray() << 1252 << QString();

    // Code page bytes written out, so that the converter used to build the
    // other rows is itself checked: Latin-1 would give control characters.
    QTest::newRow("CP1252 bytes") << QByteArray("\xE9\xBD\x80\x85") << 1252 << QStringLiteral("é½€…");
    // E8 is č in CP1250 and è in CP1252, while 9A is š in both, so this row and the next show that
    // the number passed in picks the table.
    QTest::newRow("CP1250 bytes") << QByteArray("\xE8\x9A") << 1250 << QStringLiteral("čš");
    QTest::newRow("CP1250 bytes read as CP1252") << QByteArray("\xE8\x9A") << 1252 << QStringLiteral("èš");

    struct Sample
    {
        const char *name;
        int codePage;
        QString text;
    };
    const Sample samples[] = {
        {"CP1252 Western", 1252, QStringLiteral("Élodie Testaert|½|1.5€")},
        {"CP1250 Central European", 1250, QStringLiteral("Lučka Testová|Łódź-Zkušební")},
        {"CP1251 Cyrillic", 1251, QStringLiteral("Ирина Тестова|Пробный клуб")},
        {"CP1253 Greek", 1253, QStringLiteral("Δοκιμή Ελένη")},
        {"CP1254 Turkish", 1254, QStringLiteral("Işıl Denemeoğlu")},
        {"CP1255 Hebrew", 1255, QStringLiteral("ניסיון בדיקה")},
        {"CP1256 Farsi", 1256, QStringLiteral("پژمان آزمون|گچ")},
        {"CP1256 Arabic", 1256, QStringLiteral("تجربة الغطس")},
        {"CP1257 Baltic", 1257, QStringLiteral("Ārija Pārbaudīte|Ųžė")},
        // Ends on a letter that could still take an accent, which the
        // converter holds back until the end.
        {"CP1258 Vietnamese", 1258, QStringLiteral("Thử nghiệm ca")},
        {"CP874 Thai", 874, QStringLiteral("ทดสอบ กระโดดน้ำ")},
        {"CP932 Japanese", 932, QStringLiteral("試験 飛込")},
        {"CP936 Chinese simplified", 936, QStringLiteral("测试跳水|张试")},
        {"CP949 Korean", 949, QStringLiteral("시험 다이빙")},
        {"CP950 Chinese traditional", 950, QStringLiteral("測試跳水")},
    };
    for (const Sample &sample : samples) {
        const QByteArray bytes = encodeIn(AnsiCodePage::converterName(sample.codePage).constData(), sample.text);
        // Empty means that the converter lacks the code page or one of the characters; the data
        // function then stops instead of adding a row without input.
        QVERIFY2(!bytes.isEmpty(), sample.name);
        // A sample in plain ASCII would have the same bytes in UTF-8 and could not show that the
        // code page was used.
        QVERIFY2(bytes != sample.text.toUtf8(), sample.name);
        QTest::newRow(sample.name) << bytes << sample.codePage << sample.text;
    }
}

void tst_UpdateFileText::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QString, text);
    QCOMPARE(UpdateFileText(codePage).decode(bytes), text);
}

void tst_UpdateFileText::undecodableBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");

    // 81 has no character in CP1252. The literal is split because b is a hex digit and would join
    // the escape.
    QTest::newRow("CP1252 unassigned byte") << QByteArray("a\x81" "b") << 1252 << QStringLiteral("a\uFFFDb");
    QTest::newRow("CP1253 unassigned byte") << QByteArray("\xAA\xAA") << 1253 << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("CP932 lead byte at the end") << QByteArray("A\x82") << 932 << QStringLiteral("A\uFFFD");
    // A blank cannot be the second byte of a pair, so 81 alone is replaced and the blank is kept.
    QTest::newRow("CP936 lead byte without trail") << QByteArray("\x81\x20x") << 936 << QStringLiteral("\uFFFD x");
    QTest::newRow("CP949 lead byte at the end") << QByteArray("|^\xB0") << 949 << QStringLiteral("|^\uFFFD");
    // Decoding must pick up again right after the bad byte, or the pair that follows would be torn
    // apart.
    QTest::newRow("CP950 bad pair, then a good one")
        << (QByteArray("\xFF") + encodeIn("CP950", QStringLiteral("測"))) << 950 << QStringLiteral("\uFFFD測");
    QTest::newRow("UTF-8 with mark, bad bytes")
        << QByteArray("\xEF\xBB\xBF" "a\xFF" "b\xC3") << 1252 << QStringLiteral("a\uFFFDb\uFFFD");
    // The explicit 5 keeps the zero byte. After the mark, 61 00 is a, and the single 62 is half a
    // unit, hence one U+FFFD.
    QTest::newRow("UTF-16 LE with mark, odd byte at the end")
        << QByteArray("\xFF\xFE" "a\0b", 5) << 1252 << QStringLiteral("a\uFFFD");
    QTest::newRow("UTF-16 BE with mark, odd byte at the end")
        << QByteArray("\xFE\xFF\0a\0", 5) << 1252 << QStringLiteral("a\uFFFD");
}

void tst_UpdateFileText::undecodableBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QString, text);
    QCOMPARE(UpdateFileText(codePage).decode(bytes), text);
}

void tst_UpdateFileText::unknownCodePage()
{
    // Constructor and decode both run inside the lambda, so either may raise the error.
    QCOMPARE(errorOf([] { UpdateFileText(4711).decode("a"); }),
             QStringLiteral("No converter for code page 4711"));
}

void tst_UpdateFileText::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("one line") << QStringLiteral("a|^") << QStringList{QStringLiteral("a|^")};
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("LF") << QStringLiteral("a\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("LF CR is two breaks")
        << QStringLiteral("a\n\rb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // CR LF is one break and a CR by itself is another: the first CR ends a, and the pair behind
    // it ends an empty line.
    QTest::newRow("CR CR LF is two breaks")
        << QStringLiteral("a\r\r\nb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("final break starts no line") << QStringLiteral("a\r\n") << QStringList{QStringLiteral("a")};
    QTest::newRow("a break alone") << QStringLiteral("\n") << QStringList{QString()};
    QTest::newRow("empty first line") << QStringLiteral("\r\nb") << QStringList{QString(), QStringLiteral("b")};
    QTest::newRow("no text") << QString() << QStringList{};
}

void tst_UpdateFileText::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(UpdateFileText::lines(text), lines);
    // Empty text has no first line; noLine covers that case.
    if (!lines.isEmpty())
        QCOMPARE(UpdateFileText::firstLine(text), lines.first());
}

void tst_UpdateFileText::noLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("UTF-8 mark only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("UTF-16 BE mark only") << QByteArray("\xFE\xFF");
}

void tst_UpdateFileText::noLine()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(errorOf([&] { UpdateFileText(1252).firstLineOf(bytes); }),
             QStringLiteral("List index out of bounds (0)"));
}

void tst_UpdateFileText::systemLocaleDecodes()
{
    // The program's own set-up: the code page of whatever locale this machine has.
    const UpdateFileText text(AnsiCodePage::forLocale(QLocale::system()));
    // Plain ASCII, because the code page of the machine is not known in advance.
    QCOMPARE(text.firstLineOf("UPDATE|1|^\r\nnext"), QStringLiteral("UPDATE|1|^"));
}

QTEST_GUILESS_MAIN(tst_UpdateFileText)
#include "tst_updatefiletext.moc"
