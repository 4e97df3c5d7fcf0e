#include "MalformedRecord.h"

#include "RecordReplay.h"

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int ModeItem = 30;
constexpr int SynchItem = 46;
constexpr int DoNotRankItem = 71;
constexpr int FirstEntryItem = 73;
constexpr int ShortItemCount = 40;
} // namespace

const QStringList &MalformedRecord::kinds()
{
    static const QStringList names{u"place"_s, u"mode"_s, u"synch"_s, u"short"_s};
    return names;
}

QString MalformedRecord::make(const QString &record, const QString &kind)
{
    QStringList items = RecordReplay::items(record);
    while (items.size() < FirstEntryItem)
        items.append(QString());

    if (kind == u"place"_s) {
        items[DoNotRankItem] = u"F"_s;
        if (items.size() < FirstEntryItem + 6)
            items << u"1"_s << u"10.00"_s << u"1"_s << u"Broken Entry"_s << u"1"_s << u"BRK"_s;
        items[FirstEntryItem] = u"x1"_s;
    } else if (kind == u"mode"_s) {
        items[ModeItem] = u"x1"_s;
    } else if (kind == u"synch"_s) {
        items[SynchItem] = QString();
    } else if (kind == u"short"_s) {
        items = items.mid(0, ShortItemCount);
    }
    return items.join(u'|') + u"|^"_s;
}
