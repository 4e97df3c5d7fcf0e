#pragma once

#include "core/AppError.h"
#include "core/ScoreTables.h"
#include "update/UpdateRecord.h"

#include <QStringList>
#include <QVariant>
#include <QTest>

// A valid update record to vary one item at a time: every ScoreB item holds
// a value its column accepts, and entries are added as the host orders them.
class UpdateRecordFixture
{
public:
    UpdateRecordFixture()
    {
        m_items = {QStringLiteral("UPDATE"), QStringLiteral("Host-1"), QStringLiteral("1"),
                   QStringLiteral("x")};
        for (const ColumnDef &column : ScoreTables::ScoreB) {
            switch (column.kind) {
            case ColumnKind::Boolean: m_items.append(QStringLiteral("F")); break;
            case ColumnKind::Integer: m_items.append(QStringLiteral("1")); break;
            case ColumnKind::Text: m_items.append(QStringLiteral("t")); break;
            }
        }
    }

    UpdateRecordFixture &set(ScoreBField field, const QString &item)
    {
        m_items[UpdateRecord::columnPosition(field)] = item;
        return *this;
    }
    UpdateRecordFixture &setItem(qsizetype position, const QString &item)
    {
        m_items[position] = item;
        return *this;
    }
    UpdateRecordFixture &addEntry(const QString &place, const QString &score, const QString &round,
                                  const QString &name, const QString &startOrder, const QString &teamCode)
    {
        m_items << place << score << round << name << startOrder << teamCode;
        return *this;
    }
    UpdateRecordFixture &append(const QString &item)
    {
        m_items.append(item);
        return *this;
    }
    UpdateRecordFixture &truncate(qsizetype count)
    {
        m_items.resize(count);
        return *this;
    }

    const QStringList &items() const { return m_items; }
    // The record as the host writes it on line 0.
    QString line() const { return m_items.join(u'|') + QStringLiteral("|^"); }
    UpdateRecord record() const { return UpdateRecord(m_items); }

private:
    QStringList m_items;
};

// QVariant's == converts between kinds (4 equals "4"), so the kind and a
// text's nullness are compared on their own.
inline bool sameValue(const QVariant &actual, const QVariant &expected)
{
    if (actual.metaType() != expected.metaType() || actual != expected)
        return false;
    if (expected.metaType() == QMetaType::fromType<QString>())
        return actual.toString().isNull() == expected.toString().isNull();
    return true;
}

inline QByteArray describe(const QVariant &value)
{
    if (!value.isValid())
        return "NULL";
    if (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull())
        return "QString(null)";
    return QByteArray(value.typeName()) + "(" + value.toString().toUtf8() + ")";
}

#define QUORVANE_COMPARE_VALUE(actual, expected)                                                  \
    QVERIFY2(sameValue((actual), (expected)),                                                     \
             ("actual " + describe(actual) + ", expected " + describe(expected)).constData())

// The text of the AppError that work raises; a null string when it raises none.
template <typename Work>
QString errorOf(Work &&work)
{
    try {
        work();
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}
