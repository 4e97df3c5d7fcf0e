#pragma once

#include "core/ScoreTables.h"

#include <QStringList>

// Builds update record lines: every ScoreB item filled with a plausible
// value, any of them overridden by column name, then whole entries.
class RecordBuilder
{
public:
    RecordBuilder()
    {
        m_items = {QStringLiteral("TEST"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("12:00")};
        for (const ColumnDef &column : ScoreTables::ScoreB) {
            switch (column.kind) {
            case ColumnKind::Boolean: m_items.append(QStringLiteral("F")); break;
            case ColumnKind::Integer: m_items.append(QStringLiteral("0")); break;
            case ColumnKind::Text: m_items.append(QString()); break;
            }
        }
        set(QStringLiteral("SBMode"), QStringLiteral("1"));
        set(QStringLiteral("DiverA"), QStringLiteral("Mira Castellane"));
        set(QStringLiteral("EventTitle"), QStringLiteral("Women 1m Springboard"));
    }

    RecordBuilder &set(const QString &column, const QString &item)
    {
        m_items[4 + ScoreTables::scoreBIndex(column)] = item;
        return *this;
    }

    // place, score, round, name, start order, team code: the host's order.
    RecordBuilder &entry(const QString &place, const QString &score, const QString &round, const QString &name,
                         const QString &startOrder, const QString &code)
    {
        m_items << place << score << round << name << startOrder << code;
        return *this;
    }

    RecordBuilder &rawItem(const QString &item)
    {
        m_items.append(item);
        return *this;
    }

    QString line() const { return m_items.join(QLatin1Char('|')) + QStringLiteral("|^"); }
    QByteArray utf8() const { return line().toUtf8() + "\r\n"; }

private:
    QStringList m_items;
};
