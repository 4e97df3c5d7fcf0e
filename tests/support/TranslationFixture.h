#pragma once

#include "console/LanguageList.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Builds translation files for tests: the header row and rows whose texts
// are given by language number (the others stay empty).
namespace TranslationFixture {

inline QByteArray header()
{
    return (QStringList{QStringLiteral("component"), QStringLiteral("item"), QStringLiteral("kind")}
            + LanguageList::tableNames())
        .join(u'\t')
        .toUtf8();
}

inline QByteArray row(const QString &component, const QString &item, const QString &kind,
                      const QMap<int, QString> &texts)
{
    QStringList cells = {component, item, kind};
    for (int language = 1; language <= LanguageList::Count; ++language)
        cells.append(texts.value(language));
    return cells.join(u'\t').toUtf8();
}

inline QByteArray file(const QList<QByteArray> &rows)
{
    QByteArray content = header() + '\n';
    for (const QByteArray &line : rows)
        content += line + '\n';
    return content;
}

} // namespace TranslationFixture
