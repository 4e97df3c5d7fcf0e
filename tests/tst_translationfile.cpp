/*
 * Checks that a tab-separated translation table is parsed into rows, and that faulty input is
 * refused with an exact message. Small builders put a header and rows together as bytes, the data
 * functions vary them, and the test functions hand them to parse. Languages are numbered from 1
 * while the texts list counts from 0, so number 19 is found at index 18. The last test goes
 * through read and a real file instead.
 */
#include "support/TranslationFixture.h"

#include "console/TranslationFile.h"
#include "core/AppError.h"

#include <QTemporaryDir>
#include <QTest>

using namespace TranslationFixture;

namespace {
// The expected messages below begin with this name, so a change here must be made there too.
const QString Source = QStringLiteral("t.tsv");

// Comes without its line end, as do the other rows; callers add it or leave it out.
QByteArray restarted()
{
    return row(QStringLiteral("TDM"), QStringLiteral("IDS_101"), QStringLiteral("onair"),
               {{1, QStringLiteral("Restarted")}, {2, QStringLiteral("Herstart")}});
}

// Holds two cells that careless splitting would spoil: language 3 with blanks at both ends, which
// trimming would eat, and language 19 in the last column, where the CR of a CR LF would stick.
QByteArray spaced()
{
    return row(QStringLiteral("TfrmSynchro"), QStringLiteral("lblExec"), QStringLiteral("ours"),
               {{1, QStringLiteral("E:")}, {3, QStringLiteral(" E : ")}, {19, QStringLiteral("E:")}});
}

QByteArray toggle()
{
    return row(QStringLiteral("TfrmMain"), QStringLiteral("cbStart"), QStringLiteral("english"),
               {{1, QStringLiteral("TW Start List")}});
}

// A row of the given number of cells.
QByteArray cells(int count)
{
    // The literal has 4 cells and 3 tabs, and each further tab adds an empty cell: cells(21)
    // appends 17, which makes 20 tabs and 21 cells. The count must be at least 4.
    return QByteArray("TDM\tIDS_101\tonair\tRestarted") + QByteArray(count - 4, '\t');
}

// The names are the languages alone; three fixed columns go in front, so names.at(1) becomes
// column 5. A good row follows, which leaves the header as the one thing wrong.
QByteArray withHeader(const QStringList &names)
{
    return (QStringList{QStringLiteral("component"), QStringLiteral("item"), QStringLiteral("kind")} + names)
               .join(u'\t')
               .toUtf8()
        + '\n' + restarted() + '\n';
}
} // namespace

class tst_TranslationFile : public QObject
{
    Q_OBJECT
private slots:
    void readsRows_data();
    void readsRows();
    void refusesMalformed_data();
    void refusesMalformed();
    void readsFromPathAndNamesAnUnreadableOne();
};

void tst_TranslationFile::readsRows_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray rows = restarted() + '\n' + spaced() + '\n' + toggle() + '\n';
    QTest::newRow("line feeds") << header() + '\n' + rows;
    QByteArray crlf = header() + '\n' + rows;
    crlf.replace("\n", "\r\n");
    QTest::newRow("CR LF line ends, as spreadsheets write") << crlf;
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + header() + '\n' + rows;
    // Lines of nothing but tabs or blanks count as blank too, and comments may stand before the
    // header.
    QTest::newRow("comments and blank lines anywhere")
        << "# tables\n\n" + header() + "\n# data module\n" + restarted() + "\n\t\t\t\n  \n" + spaced()
               + "\n#\n" + toggle() + "\n\n";
    QTest::newRow("no line end after the last row") << header() + '\n' + rows.chopped(1);
}

void tst_TranslationFile::readsRows()
{
    QFETCH(QByteArray, content);
    const TranslationTables tables = TranslationFile::parse(content, Source);
    QCOMPARE(tables.rows().size(), 3);

    const TranslationRow *onAir = tables.find(QStringLiteral("TDM"), QStringLiteral("IDS_101"));
    // QVERIFY leaves the function on a null pointer, so the lines below are reached only with a
    // row.
    QVERIFY(onAir);
    QCOMPARE(onAir->kind, TextKind::OnAir);
    // The list has its full length although this row has two texts; a shorter one would put at(3)
    // out of range.
    QCOMPARE(onAir->texts.size(), LanguageList::Count);
    QCOMPARE(onAir->texts.at(0), QStringLiteral("Restarted"));
    QCOMPARE(onAir->texts.at(1), QStringLiteral("Herstart"));
    QCOMPARE(onAir->texts.at(3), QString());

    const TranslationRow *ours = tables.find(QStringLiteral("TfrmSynchro"), QStringLiteral("lblExec"));
    QVERIFY(ours);
    QCOMPARE(ours->kind, TextKind::Ours);
    QCOMPARE(ours->texts.at(2), QStringLiteral(" E : ")); // spaces are part of the text
    QCOMPARE(ours->texts.at(18), QStringLiteral("E:")); // the last column keeps no CR

    const TranslationRow *english = tables.find(QStringLiteral("TfrmMain"), QStringLiteral("cbStart"));
    QVERIFY(english);
    QCOMPARE(english->kind, TextKind::EnglishOnly);
}

void tst_TranslationFile::refusesMalformed_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QStringList languages = LanguageList::tableNames();

    QTest::newRow("empty file") << QByteArray() << QStringLiteral("t.tsv: there is no header row");
    QTest::newRow("comments only") << QByteArray("# nothing\n\n") << QStringLiteral("t.tsv: there is no header row");
    QTest::newRow("header only") << header() + '\n' << QStringLiteral("t.tsv: there are no translations");
    // F6 cannot occur in UTF-8. The 3 tabs in the text and the 18 added give the proper 22 cells,
    // so the encoding is the single fault.
    QTest::newRow("not UTF-8") << header() + '\n' + restarted() + "\nTDM\tIDS_102\tonair\t-2 p\xF6ints"
                                      + QByteArray(18, '\t') + '\n'
                               << QStringLiteral("t.tsv, line 3: the text is not UTF-8");
    // The length is given because the constructor would otherwise stop at the first zero byte. The
    // literal is split so that the c is not read as another digit of the escape.
    QTest::newRow("UTF-16, as a spreadsheet's Unicode text")
        << QByteArray("\xFF\xFE" "c\0o\0", 6) << QStringLiteral("t.tsv, line 1: the file is UTF-16; save it as UTF-8");
    QTest::newRow("row one column short") << header() + '\n' + cells(21) + '\n'
                                          << QStringLiteral("t.tsv, line 2: 21 columns where the header has 22");
    QTest::newRow("row one column long") << header() + '\n' + cells(23) + '\n'
                                         << QStringLiteral("t.tsv, line 2: 23 columns where the header has 22");
    QTest::newRow("row with spaces for tabs") << header() + "\nTDM IDS_101 onair Restarted\n"
                                              << QStringLiteral("t.tsv, line 2: 1 columns where the header has 22");

    QStringList unknown = languages;
    unknown[1] = QStringLiteral("Klingon");
    QTest::newRow("unknown language in the header")
        << withHeader(unknown) << QStringLiteral("t.tsv, line 1: unknown language \"Klingon\" in column 5");
    // Columns 5 and 6 are both wrong now; the message names the first of them.
    QStringList swapped = languages;
    swapped.swapItemsAt(1, 2);
    QTest::newRow("languages out of number order")
        << withHeader(swapped)
        << QStringLiteral("t.tsv, line 1: column 5 is \"French\" where \"Dutch\" belongs; the languages stand in number order");
    QTest::newRow("header lacks a language")
        << withHeader(languages.mid(0, 18))
        << QStringLiteral("t.tsv, line 1: the header names 21 columns instead of 22 (component, item, kind and the 19 languages)");
    // Cuts the header back to its first language, leaving 19 columns. The count is wrong as well,
    // so the message also fixes that the check for the fixed columns comes before the count.
    QTest::newRow("header without the fixed columns")
        << withHeader(languages).mid(withHeader(languages).indexOf("English"))
        << QStringLiteral("t.tsv, line 1: the header must begin with the columns component, item, kind");

    QTest::newRow("duplicate item, counted past comments")
        << header() + '\n' + restarted() + "\n# again\n" + restarted() + '\n'
        << QStringLiteral("t.tsv, line 4: TDM IDS_101 is there already (line 2)");
    QTest::newRow("unknown kind")
        << header() + '\n' + row(QStringLiteral("TDM"), QStringLiteral("IDS_2"), QStringLiteral("air"), {{1, QStringLiteral("x")}}) + '\n'
        << QStringLiteral("t.tsv, line 2: TDM IDS_2 has the unknown kind \"air\" (onair, ours or english)");
    QTest::newRow("English-only item with a translation")
        << header() + '\n'
               + row(QStringLiteral("TfrmMain"), QStringLiteral("cbRank"), QStringLiteral("english"),
                     {{1, QStringLiteral("TW Rank List")}, {4, QStringLiteral("TW Rangliste")}})
               + '\n'
        << QStringLiteral("t.tsv, line 2: TfrmMain cbRank stays English but has a German text");
    QTest::newRow("no English text")
        << header() + '\n' + row(QStringLiteral("TDM"), QStringLiteral("IDS_3"), QStringLiteral("ours"), {{2, QStringLiteral("Fout")}}) + '\n'
        << QStringLiteral("t.tsv, line 2: TDM IDS_3 has no English text");
    QTest::newRow("empty component")
        << header() + '\n' + row(QString(), QStringLiteral("IDS_3"), QStringLiteral("ours"), {{1, QStringLiteral("x")}}) + '\n'
        << QStringLiteral("t.tsv, line 2: the component is empty");
    QTest::newRow("empty item")
        << header() + '\n' + row(QStringLiteral("TDM"), QString(), QStringLiteral("ours"), {{1, QStringLiteral("x")}}) + '\n'
        << QStringLiteral("t.tsv, line 2: the item of TDM is empty");
    QTest::newRow("fault after good rows refuses the whole file")
        << header() + '\n' + restarted() + '\n' + spaced() + '\n' + cells(5) + '\n' + toggle() + '\n'
        << QStringLiteral("t.tsv, line 4: 5 columns where the header has 22");
}

void tst_TranslationFile::refusesMalformed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    try {
        // If parse returns, the QFAIL below ends the test and tells how many rows were accepted.
        const TranslationTables tables = TranslationFile::parse(content, Source);
        QFAIL(qPrintable(QStringLiteral("accepted, with %1 rows").arg(tables.rows().size())));
    } catch (const AppError &error) {
        QCOMPARE(error.message(), message);
    }
}

void tst_TranslationFile::readsFromPathAndNamesAnUnreadableOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvane.sib"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header() + '\n' + restarted() + '\n');
    // Must come before read, or the written bytes could still sit in the buffer.
    file.close();
    // The 2 is a language number, not an index.
    QCOMPARE(TranslationFile::read(path).text(QStringLiteral("TDM"), QStringLiteral("IDS_101"), 2),
             QStringLiteral("Herstart"));

    const QString missing = dir.filePath(QStringLiteral("none.sib"));
    try {
        TranslationFile::read(missing);
        QFAIL("read a missing file");
    } catch (const AppError &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Unable to read ") + missing), qPrintable(error.message()));
    }
}

// Runs without a GUI application. The .moc include below is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_TranslationFile)
#include "tst_translationfile.moc"
