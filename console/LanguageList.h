#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One of the interface languages, as the tables, the menu and the help rule see it.
struct LanguageInfo
{
    int number = 0;
    QString tableName;   // column name in the translation tables
    QString menuCaption; // the language's own name; never translated
    QStringList helpCodes; // tried in this order; empty for English
};

// The fixed list of the 19 interface languages.
class LanguageList
{
public:
    static constexpr int Count = 19;
    static constexpr int English = 1;
    static constexpr int Ukrainian = 17;
    static constexpr int Farsi = 18;

    static bool isLanguage(int number) { return number >= 1 && number <= Count; }
    // Throws AppError for a number outside 1 to 19.
    static const LanguageInfo &info(int number);
    static const QList<LanguageInfo> &all();
    // The table names in number order.
    static QStringList tableNames();
    // Language numbers in the order of the Language menu.
    static QList<int> menuOrder();
};
