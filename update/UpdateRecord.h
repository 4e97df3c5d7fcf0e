#pragma once

#include "core/ScoreTables.h"

#include <QString>
#include <QStringList>

#include <utility>

// One update record: the items of line 0 of an update file, numbered from 0.
// Items 4 to 72 hold ScoreB's columns in their order, item 30 doubles as the
// mode, and six-item entries follow from item 73 on.
class UpdateRecord
{
public:
    static constexpr qsizetype FirstColumnPosition = 4;
    static constexpr qsizetype ModePosition = 30;
    static constexpr qsizetype FirstEntryPosition = FirstColumnPosition + ScoreTables::ScoreBColumnCount;
    static constexpr qsizetype EntrySize = 6;

    UpdateRecord() = default;
    explicit UpdateRecord(QStringList items) : m_items(std::move(items)) {}
    // Line 0 cut before its first "|^" (a line without one holds no record)
    // and split at every "|"; empty items are kept, nothing is trimmed.
    static UpdateRecord fromLine(QStringView line);

    const QStringList &items() const { return m_items; }
    qsizetype itemCount() const { return m_items.size(); }
    // Raises AppError "List index out of bounds (<position>)" past the end.
    const QString &item(qsizetype position) const;

    static constexpr qsizetype columnPosition(ScoreBField field)
    {
        return FirstColumnPosition + static_cast<int>(field);
    }
    static constexpr qsizetype entryPosition(qsizetype entry) { return FirstEntryPosition + EntrySize * entry; }

    // Item 30 as a whole number; raises AppError when it is missing or not one.
    qint32 mode() const;
    // Raises AppError unless the record holds every ScoreB item and whole
    // entries only; nothing needs to have been stored before it is called.
    void checkComplete() const;
    // The whole entries after the ScoreB items.
    qsizetype entryCount() const;

private:
    QStringList m_items;
};
