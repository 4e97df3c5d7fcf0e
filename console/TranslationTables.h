#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What a text row is, which says who may change its texts.
enum class TextKind {
    OnAir,       // seen on air; fixed wording
    Ours,        // our own translations
    EnglishOnly, // the English text in every language
};

// One translatable item of one component, with its text in every language.
struct TranslationRow
{
    QString component;
    QString item;
    TextKind kind = TextKind::Ours;
    QStringList texts; // one per language, number order; empty means English
    int line = 0;      // line in its file, for messages
};

// The translation tables of every component: lookup of an item's text in a language.
class TranslationTables
{
public:
    // Throws AppError when the item is there already or the row lacks texts.
    void add(TranslationRow row);

    bool contains(const QString &component, const QString &item) const;
    const TranslationRow *find(const QString &component, const QString &item) const;
    // The item's text in the language, its English text when that is empty or
    // the number is no language; empty when the item is not in the tables.
    QString text(const QString &component, const QString &item, int language) const;

    const QList<TranslationRow> &rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    static QString key(const QString &component, const QString &item);

    QList<TranslationRow> m_rows;
    QHash<QString, qsizetype> m_index;
};
