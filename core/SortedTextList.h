#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringList>

// A list of texts kept in ascending order by a locale's collation, letter case
// ignored, that holds each text once: adding one that equals an entry already
// present (letter case ignored) changes nothing, so the entry keeps the letter
// case of the first that arrived.
class SortedTextList
{
public:
    explicit SortedTextList(const QLocale &locale = QLocale::system());

    // False when an equal entry was already there.
    bool add(const QString &text);
    // Removes and returns entry 0; the list must not be empty.
    QString takeFirst();
    // Removes and returns entry `index`, which must exist.
    QString takeAt(qsizetype index);
    void clear();

    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QString &at(qsizetype index) const { return m_entries.at(index); }
    bool contains(const QString &text) const;
    const QStringList &entries() const { return m_entries; }

private:
    int order(const QString &a, const QString &b) const;
    QStringList::const_iterator lowerBound(const QString &text) const;

    QCollator m_collator;
    QStringList m_entries;
};
