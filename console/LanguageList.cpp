#include "console/LanguageList.h"

#include "core/AppError.h"

const QList<LanguageInfo> &LanguageList::all()
{
    static const QList<LanguageInfo> languages = {
        {1, QStringLiteral("English"), QStringLiteral("English"), {}},
        {2, QStringLiteral("Dutch"), QStringLiteral("Nederland"), {QStringLiteral("NL")}},
        {3, QStringLiteral("French"), QStringLiteral("Français"), {QStringLiteral("FR")}},
        {4, QStringLiteral("German"), QStringLiteral("Deutsch"), {QStringLiteral("DE")}},
        {5, QStringLiteral("Spanish"), QStringLiteral("Español"), {QStringLiteral("ES")}},
        {6, QStringLiteral("Italian"), QStringLiteral("Italiano"), {QStringLiteral("IT")}},
        {7, QStringLiteral("Croatian"), QStringLiteral("Hrvatski"), {QStringLiteral("HR")}},
        {8, QStringLiteral("Turkish"), QStringLiteral("Türkçe"), {QStringLiteral("TR")}},
        {9, QStringLiteral("Danish"), QStringLiteral("Dansk"), {QStringLiteral("DK")}},
        {10, QStringLiteral("Swedish"), QStringLiteral("Svenska"), {QStringLiteral("SV")}},
        {11, QStringLiteral("Russian"), QStringLiteral("Русский"), {QStringLiteral("RU")}},
        {12, QStringLiteral("Polish"), QStringLiteral("Polski"), {QStringLiteral("PL")}},
        {13, QStringLiteral("Chinese"), QStringLiteral("中文（简体，中国）"), {QStringLiteral("ZH")}},
        {14, QStringLiteral("Norwegian"), QStringLiteral("Norsk"), {QStringLiteral("NO")}},
        {15, QStringLiteral("Catalan"), QStringLiteral("català"), {QStringLiteral("CA")}},
        {16, QStringLiteral("Hungarian"), QStringLiteral("Magyar"), {QStringLiteral("HU")}},
        // Ukrainian falls back to the Russian help when there is no Ukrainian one.
        {17, QStringLiteral("Ukrainian"), QStringLiteral("Українська"),
         {QStringLiteral("UA"), QStringLiteral("RU")}},
        {18, QStringLiteral("Farsi"), QStringLiteral("فارسی"), {QStringLiteral("IR")}},
        {19, QStringLiteral("Czech"), QStringLiteral("Česky"), {QStringLiteral("CZ")}},
    };
    return languages;
}

const LanguageInfo &LanguageList::info(int number)
{
    if (!isLanguage(number))
        throw AppError(QStringLiteral("There is no language number %1").arg(number));
    return all().at(number - 1);
}

QStringList LanguageList::tableNames()
{
    QStringList names;
    for (const LanguageInfo &language : all())
        names.append(language.tableName);
    return names;
}

QList<int> LanguageList::menuOrder()
{
    return {1, 15, 13, 19, 9, 4, 5, 3, 7, 6, 16, 2, 14, 12, 11, 10, 8, 17, 18};
}
