#pragma once

#include <QString>

#include <functional>

// Which help program the Help item opens for a language.
class HelpPathRule
{
public:
    using FileExists = std::function<bool(const QString &path)>;

    // ".exe" on Windows; elsewhere the help is an HTML page of the same base name.
    static QString suffix();
    // exeDir ends with a separator.
    static QString englishHelp(const QString &exeDir);
    // The English help unless a help of the language's own (or, for Ukrainian,
    // the Russian one) lies beside the program.
    static QString helpPath(int language, const QString &exeDir, const FileExists &exists);
    static QString helpPath(int language, const QString &exeDir);
};
