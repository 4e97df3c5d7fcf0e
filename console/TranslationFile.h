#pragma once

#include "console/TranslationTables.h"

#include <QByteArray>
#include <QString>

// Reads the translation tables from their text file: UTF-8, one row per item,
// tab-separated columns "component", "item", "kind" and the 19 languages in
// number order, named in a header row; '#' lines and blank lines are skipped.
// kind is "onair", "ours" or "english" (whose other-language cells stay empty).
// A file with any fault is refused whole: AppError names the line and the fault.
class TranslationFile
{
public:
    // sourceName names the file in messages.
    static TranslationTables parse(const QByteArray &content, const QString &sourceName);
    static TranslationTables read(const QString &path);
    // The tables compiled into the program.
    static TranslationTables builtIn();
    static QString builtInPath();

    static QString kindName(TextKind kind);
};
