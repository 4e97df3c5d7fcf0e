/*
 * Checks how a locale becomes the program's language number. languageNumber takes whole locales
 * and compares both the Windows primary language number and the resulting language number, while
 * primaryTable feeds primary numbers straight into the second mapping. Languages without a number
 * of their own give 1, the same as English.
 */
#include "console/LocaleLanguage.h"

#include <QTest>

class tst_LocaleLanguage : public QObject
{
    Q_OBJECT
private slots:
    void languageNumber_data();
    void languageNumber();
    void primaryTable_data();
    void primaryTable();
};

void tst_LocaleLanguage::languageNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("primary");
    QTest::addColumn<int>("number");
    QTest::newRow("German, Germany") << QLocale(QLocale::German, QLocale::Germany) << 7 << 4;
    // The country plays no part: Austria gives the same pair as Germany.
    QTest::newRow("German, Austria") << QLocale(QLocale::German, QLocale::Austria) << 7 << 4;
    QTest::newRow("Dutch, Belgium") << QLocale(QLocale::Dutch, QLocale::Belgium) << 19 << 2;
    QTest::newRow("French, Canada") << QLocale(QLocale::French, QLocale::Canada) << 12 << 3;
    QTest::newRow("Spanish, Mexico") << QLocale(QLocale::Spanish, QLocale::Mexico) << 10 << 5;
    QTest::newRow("Italian") << QLocale(QLocale::Italian) << 16 << 6;
    QTest::newRow("Croatian") << QLocale(QLocale::Croatian) << 26 << 7;
    // Croatian, Serbian in either script and Bosnian share the primary number 26. From that number
    // they cannot be told apart, so they all arrive at 7.
    QTest::newRow("Serbian, Cyrillic") << QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia) << 26 << 7;
    QTest::newRow("Serbian, Latin") << QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia) << 26 << 7;
    QTest::newRow("Bosnian") << QLocale(QLocale::Bosnian) << 26 << 7;
    QTest::newRow("Turkish") << QLocale(QLocale::Turkish) << 31 << 8;
    QTest::newRow("Danish") << QLocale(QLocale::Danish) << 6 << 9;
    QTest::newRow("Swedish, Finland") << QLocale(QLocale::Swedish, QLocale::Finland) << 29 << 10;
    QTest::newRow("Russian") << QLocale(QLocale::Russian) << 25 << 11;
    QTest::newRow("Polish") << QLocale(QLocale::Polish) << 21 << 12;
    QTest::newRow("Chinese, simplified") << QLocale(QLocale::Chinese, QLocale::China) << 4 << 13;
    QTest::newRow("Chinese, Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << 4 << 13;
    QTest::newRow("Norwegian Bokmal") << QLocale(QLocale::NorwegianBokmal) << 20 << 14;
    // Qt has two Norwegian languages, Windows one primary number for both, so both rows expect 20
    // and 14.
    QTest::newRow("Norwegian Nynorsk") << QLocale(QLocale::NorwegianNynorsk) << 20 << 14;
    QTest::newRow("Czech") << QLocale(QLocale::Czech) << 5 << 19;
    // Languages of the tables that the locale never selects.
    QTest::newRow("Ukrainian") << QLocale(QLocale::Ukrainian) << 34 << 1;
    QTest::newRow("Catalan") << QLocale(QLocale::Catalan) << 3 << 1;
    QTest::newRow("Hungarian") << QLocale(QLocale::Hungarian) << 14 << 1;
    QTest::newRow("Farsi") << QLocale(QLocale::Persian, QLocale::Iran) << 41 << 1;
    QTest::newRow("English, United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << 9 << 1;
    QTest::newRow("Japanese, known to Windows only") << QLocale(QLocale::Japanese) << 17 << 1;
    QTest::newRow("Slovak, beside Czech") << QLocale(QLocale::Slovak) << 27 << 1;
    // A language without a primary number gives 0, and 0 in turn gives 1, as the first of the
    // fallback entries in primaryTable_data states.
    QTest::newRow("Esperanto, unknown to Windows") << QLocale(QLocale::Esperanto) << 0 << 1;
    // QLocale turns a name it does not know into the C locale, so this row expects the same as the
    // next one: 9, the number of English.
    QTest::newRow("unknown locale name") << QLocale(QStringLiteral("xx_XX")) << 9 << 1;
    QTest::newRow("C locale") << QLocale::c() << 9 << 1;
}

void tst_LocaleLanguage::languageNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(int, primary);
    QFETCH(int, number);
    // Compared first, so that a failing row tells whether the primary number or the mapping after
    // it is wrong.
    QCOMPARE(LocaleLanguage::primaryLanguageId(locale.language()), primary);
    QCOMPARE(LocaleLanguage::languageNumber(locale), number);
}

void tst_LocaleLanguage::primaryTable_data()
{
    QTest::addColumn<int>("primary");
    QTest::addColumn<int>("number");
    // Pairs of primary number and language number. The last line holds numbers that have no
    // language of their own; 1023 and -1 show that values far outside the table also give 1.
    const int table[][2] = {{4, 13}, {5, 19}, {6, 9}, {7, 4}, {10, 5}, {12, 3}, {16, 6}, {19, 2},
                            {20, 14}, {21, 12}, {25, 11}, {26, 7}, {29, 10}, {31, 8},
                            {0, 1}, {3, 1}, {9, 1}, {14, 1}, {34, 1}, {41, 1}, {1023, 1}, {-1, 1}};
    // The primary number names the row. Each occurs once in the table, so a failure points to a
    // single entry.
    for (const auto &entry : table)
        QTest::addRow("%d", entry[0]) << entry[0] << entry[1];
}

void tst_LocaleLanguage::primaryTable()
{
    QFETCH(int, primary);
    QFETCH(int, number);
    QCOMPARE(LocaleLanguage::languageNumberForPrimary(primary), number);
}

QTEST_GUILESS_MAIN(tst_LocaleLanguage)
#include "tst_localelanguage.moc"
