/*
 * Checks the fixed list of 19 languages: the captions in menu order, the lookup by number, and the
 * refusal of numbers outside the list.
 */
#include "console/LanguageList.h"
#include "core/AppError.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_LanguageList : public QObject
{
    Q_OBJECT
private slots:
    void menuShowsOwnNamesInItsOrder();
    void numbersMatchPlaces();
    void noLanguageBeyondTheList();
};

void tst_LanguageList::menuShowsOwnNamesInItsOrder()
{
    QStringList captions;
    // menuOrder gives numbers in menu sequence, which is not numeric: Deutsch comes sixth here
    // although German is language 4.
    for (int number : LanguageList::menuOrder())
        captions.append(LanguageList::info(number).menuCaption);
    QCOMPARE(captions, (QStringList{u"English"_s, u"català"_s, u"中文（简体，中国）"_s, u"Česky"_s, u"Dansk"_s,
                                    u"Deutsch"_s, u"Español"_s, u"Français"_s, u"Hrvatski"_s, u"Italiano"_s,
                                    u"Magyar"_s, u"Nederland"_s, u"Norsk"_s, u"Polski"_s, u"Русский"_s,
                                    u"Svenska"_s, u"Türkçe"_s, u"Українська"_s, u"فارسی"_s}));
}

void tst_LanguageList::numbersMatchPlaces()
{
    // Numbers start at 1, so the loop includes Count itself.
    for (int number = 1; number <= LanguageList::Count; ++number)
        QCOMPARE(LanguageList::info(number).number, number);
    QCOMPARE(LanguageList::info(LanguageList::Farsi).tableName, u"Farsi"_s);
    QCOMPARE(LanguageList::info(LanguageList::Ukrainian).helpCodes, (QStringList{u"UA"_s, u"RU"_s}));
    QVERIFY(LanguageList::info(LanguageList::English).helpCodes.isEmpty());
}

void tst_LanguageList::noLanguageBeyondTheList()
{
    // 0 and 20 lie just outside either end of 1 to 19; info throws there instead of returning a
    // default entry.
    QVERIFY_THROWS_EXCEPTION(AppError, LanguageList::info(0));
    QVERIFY_THROWS_EXCEPTION(AppError, LanguageList::info(20));
}

QTEST_GUILESS_MAIN(tst_LanguageList)
#include "tst_languagelist.moc"
