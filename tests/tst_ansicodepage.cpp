#include "update/AnsiCodePage.h"
#include "update/AnsiDecoder.h"

#include <QTest>

class tst_AnsiCodePage : public QObject
{
    Q_OBJECT
private slots:
    void forLocale_data();
    void forLocale();
    void converterName();
};

void tst_AnsiCodePage::forLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("codePage");

    QTest::newRow("English (US)") << QStringLiteral("en_US") << 1252;
    QTest::newRow("German") << QStringLiteral("de_DE") << 1252;
    QTest::newRow("French") << QStringLiteral("fr_FR") << 1252;
    QTest::newRow("Dutch") << QStringLiteral("nl_NL") << 1252;
    QTest::newRow("Spanish") << QStringLiteral("es_ES") << 1252;
    QTest::newRow("Swedish") << QStringLiteral("sv_SE") << 1252;
    QTest::newRow("C locale") << QStringLiteral("C") << 1252;

    QTest::newRow("Czech") << QStringLiteral("cs_CZ") << 1250;
    QTest::newRow("Polish") << QStringLiteral("pl_PL") << 1250;
    QTest::newRow("Croatian") << QStringLiteral("hr_HR") << 1250;
    QTest::newRow("Hungarian") << QStringLiteral("hu_HU") << 1250;
    QTest::newRow("Slovak") << QStringLiteral("sk_SK") << 1250;
    QTest::newRow("Slovenian") << QStringLiteral("sl_SI") << 1250;
    QTest::newRow("Romanian") << QStringLiteral("ro_RO") << 1250;
    QTest::newRow("Albanian") << QStringLiteral("sq_AL") << 1250;
    QTest::newRow("Serbian Latin") << QStringLiteral("sr_Latn_RS") << 1250;
    QTest::newRow("Bosnian (Latin by default)") << QStringLiteral("bs_BA") << 1250;

    QTest::newRow("Russian") << QStringLiteral("ru_RU") << 1251;
    QTest::newRow("Ukrainian") << QStringLiteral("uk_UA") << 1251;
    QTest::newRow("Bulgarian") << QStringLiteral("bg_BG") << 1251;
    QTest::newRow("Belarusian") << QStringLiteral("be_BY") << 1251;
    QTest::newRow("Macedonian") << QStringLiteral("mk_MK") << 1251;
    QTest::newRow("Kazakh") << QStringLiteral("kk_KZ") << 1251;
    QTest::newRow("Serbian Cyrillic") << QStringLiteral("sr_Cyrl_RS") << 1251;
    QTest::newRow("Serbian (Cyrillic by default)") << QStringLiteral("sr_RS") << 1251;
    QTest::newRow("Bosnian Cyrillic") << QStringLiteral("bs_Cyrl_BA") << 1251;
    QTest::newRow("Azerbaijani Cyrillic") << QStringLiteral("az_Cyrl_AZ") << 1251;
    QTest::newRow("Uzbek Cyrillic") << QStringLiteral("uz_Cyrl_UZ") << 1251;
    QTest::newRow("Mongolian") << QStringLiteral("mn_MN") << 1251;

    QTest::newRow("Greek") << QStringLiteral("el_GR") << 1253;
    QTest::newRow("Turkish") << QStringLiteral("tr_TR") << 1254;
    QTest::newRow("Azerbaijani Latin") << QStringLiteral("az_Latn_AZ") << 1254;
    QTest::newRow("Uzbek Latin") << QStringLiteral("uz_Latn_UZ") << 1254;
    QTest::newRow("Hebrew") << QStringLiteral("he_IL") << 1255;
    QTest::newRow("Arabic (Saudi Arabia)") << QStringLiteral("ar_SA") << 1256;
    QTest::newRow("Arabic (Egypt)") << QStringLiteral("ar_EG") << 1256;
    QTest::newRow("Farsi") << QStringLiteral("fa_IR") << 1256;
    QTest::newRow("Urdu") << QStringLiteral("ur_PK") << 1256;
    QTest::newRow("Estonian") << QStringLiteral("et_EE") << 1257;
    QTest::newRow("Latvian") << QStringLiteral("lv_LV") << 1257;
    QTest::newRow("Lithuanian") << QStringLiteral("lt_LT") << 1257;
    QTest::newRow("Vietnamese") << QStringLiteral("vi_VN") << 1258;
    QTest::newRow("Thai") << QStringLiteral("th_TH") << 874;
    QTest::newRow("Japanese") << QStringLiteral("ja_JP") << 932;
    QTest::newRow("Chinese (China)") << QStringLiteral("zh_CN") << 936;
    QTest::newRow("Chinese (Singapore)") << QStringLiteral("zh_SG") << 936;
    QTest::newRow("Korean") << QStringLiteral("ko_KR") << 949;
    QTest::newRow("Chinese (Taiwan)") << QStringLiteral("zh_TW") << 950;
    QTest::newRow("Chinese (Hong Kong)") << QStringLiteral("zh_HK") << 950;

    QTest::newRow("Hindi (no code page of its own)") << QStringLiteral("hi_IN") << 1252;
    QTest::newRow("Georgian (no code page of its own)") << QStringLiteral("ka_GE") << 1252;
}

void tst_AnsiCodePage::forLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, codePage);
    QCOMPARE(AnsiCodePage::forLocale(QLocale(locale)), codePage);
    // Whatever the table names must be a code page the machine can decode.
    QCOMPARE(AnsiDecoder(codePage).decode("Ab1|^"), QStringLiteral("Ab1|^"));
}

void tst_AnsiCodePage::converterName()
{
    QCOMPARE(AnsiCodePage::converterName(1252), QByteArray("CP1252"));
    QCOMPARE(AnsiCodePage::converterName(874), QByteArray("CP874"));
}

QTEST_GUILESS_MAIN(tst_AnsiCodePage)
#include "tst_ansicodepage.moc"
