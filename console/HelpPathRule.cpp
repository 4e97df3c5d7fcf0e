#include "console/HelpPathRule.h"

#include "console/LanguageList.h"

#include <QFileInfo>

QString HelpPathRule::suffix()
{
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QStringLiteral(".html");
#endif
}

QString HelpPathRule::englishHelp(const QString &exeDir)
{
    return exeDir + QStringLiteral("Quorvane_Help") + suffix();
}

QString HelpPathRule::helpPath(int language, const QString &exeDir, const FileExists &exists)
{
    if (!LanguageList::isLanguage(language))
        return englishHelp(exeDir);
    for (const QString &code : LanguageList::info(language).helpCodes) {
        const QString candidate = exeDir + QStringLiteral("Quorvane") + code + QStringLiteral("_Help") + suffix();
        if (exists(candidate))
            return candidate;
    }
    return englishHelp(exeDir);
}

QString HelpPathRule::helpPath(int language, const QString &exeDir)
{
    return helpPath(language, exeDir, [](const QString &path) { return QFileInfo::exists(path); });
}
