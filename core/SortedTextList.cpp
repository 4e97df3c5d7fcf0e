#include "core/SortedTextList.h"

#include <algorithm>

SortedTextList::SortedTextList(const QLocale &locale)
    : m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// The collation alone would merge texts it finds equal although they differ in
// more than letter case (it ignores control characters, for one), so ties are
// broken by the case-folded texts themselves.
int SortedTextList::order(const QString &a, const QString &b) const
{
    const int byCollation = m_collator.compare(a, b);
    return byCollation != 0 ? byCollation : QString::compare(a, b, Qt::CaseInsensitive);
}

QStringList::const_iterator SortedTextList::lowerBound(const QString &text) const
{
    return std::lower_bound(m_entries.cbegin(), m_entries.cend(), text,
                            [this](const QString &entry, const QString &t) { return order(entry, t) < 0; });
}

bool SortedTextList::add(const QString &text)
{
    const auto at = lowerBound(text);
    if (at != m_entries.cend() && order(*at, text) == 0)
        return false;
    m_entries.insert(at - m_entries.cbegin(), text);
    return true;
}

QString SortedTextList::takeFirst()
{
    Q_ASSERT(!m_entries.isEmpty());
    return m_entries.takeFirst();
}

QString SortedTextList::takeAt(qsizetype index)
{
    Q_ASSERT(index >= 0 && index < m_entries.size());
    return m_entries.takeAt(index);
}

void SortedTextList::clear()
{
    m_entries.clear();
}

bool SortedTextList::contains(const QString &text) const
{
    const auto at = lowerBound(text);
    return at != m_entries.cend() && order(*at, text) == 0;
}
