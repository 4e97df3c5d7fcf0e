#include "update/UpdateRecord.h"

#include "core/AppError.h"
#include "update/WholeNumber.h"

namespace {

QString itemCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

} // namespace

UpdateRecord UpdateRecord::fromLine(QStringView line)
{
    const qsizetype end = line.indexOf(u"|^");
    if (end <= 0)
        return UpdateRecord();
    QStringList items;
    for (const QStringView part : line.first(end).split(u'|'))
        items.append(part.toString());
    return UpdateRecord(std::move(items));
}

const QString &UpdateRecord::item(qsizetype position) const
{
    if (position < 0 || position >= m_items.size())
        throw AppError(QStringLiteral("List index out of bounds (%1)").arg(position));
    return m_items[position];
}

qint32 UpdateRecord::mode() const
{
    return WholeNumber::require(item(ModePosition));
}

void UpdateRecord::checkComplete() const
{
    if (m_items.size() < FirstEntryPosition)
        throw AppError(QStringLiteral("Update record too short: %1, at least %2 expected")
                           .arg(itemCountText(m_items.size()))
                           .arg(FirstEntryPosition));
    const qsizetype rest = (m_items.size() - FirstEntryPosition) % EntrySize;
    if (rest != 0)
        throw AppError(QStringLiteral("Update record has an incomplete entry: %1 after the last whole entry")
                           .arg(itemCountText(rest)));
}

qsizetype UpdateRecord::entryCount() const
{
    return m_items.size() < FirstEntryPosition ? 0 : (m_items.size() - FirstEntryPosition) / EntrySize;
}
