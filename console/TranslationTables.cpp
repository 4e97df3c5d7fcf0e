#include "console/TranslationTables.h"

#include "console/LanguageList.h"
#include "core/AppError.h"

QString TranslationTables::key(const QString &component, const QString &item)
{
    // A tab never stands inside a name: it separates the file's columns.
    return component + u'\t' + item;
}

void TranslationTables::add(TranslationRow row)
{
    if (row.texts.size() != LanguageList::Count)
        throw AppError(QStringLiteral("%1 %2 has %3 texts instead of %4")
                           .arg(row.component, row.item)
                           .arg(row.texts.size())
                           .arg(LanguageList::Count));
    const QString k = key(row.component, row.item);
    if (m_index.contains(k))
        throw AppError(QStringLiteral("%1 %2 is in the tables twice").arg(row.component, row.item));
    m_index.insert(k, m_rows.size());
    m_rows.append(std::move(row));
}

bool TranslationTables::contains(const QString &component, const QString &item) const
{
    return m_index.contains(key(component, item));
}

const TranslationRow *TranslationTables::find(const QString &component, const QString &item) const
{
    const auto it = m_index.constFind(key(component, item));
    return it == m_index.cend() ? nullptr : &m_rows.at(*it);
}

QString TranslationTables::text(const QString &component, const QString &item, int language) const
{
    const TranslationRow *row = find(component, item);
    if (!row)
        return {};
    if (LanguageList::isLanguage(language)) {
        const QString &own = row->texts.at(language - 1);
        if (!own.isEmpty())
            return own;
    }
    return row->texts.at(LanguageList::English - 1);
}
