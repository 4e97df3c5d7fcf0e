#include "web/OverlayState.h"

#include "console/LanguageDispatcher.h"
#include "console/TranslationComponent.h"
#include "core/ListQueries.h"
#include "core/OverlayTexts.h"
#include "core/ScoreStore.h"
#include "link/FeedStatus.h"
#include "relay/RelayStatus.h"
#include "update/OnAirModel.h"
#include "web/OverlayLayout.h"
#include "web/PageContext.h"

#include <QJsonArray>

#include <utility>

namespace {

// The rows as the grid paints them: the place in its display format, every
// other column as stored.
QList<QStringList> rowsOf(const QList<QVariantList> &read, int placeColumn)
{
    QList<QStringList> rows;
    rows.reserve(read.size());
    for (const QVariantList &values : read) {
        QStringList cells;
        cells.reserve(values.size());
        for (int column = 0; column < values.size(); ++column)
            cells.append(column == placeColumn ? OverlayTexts::placeText(values[column]) : values[column].toString());
        rows.append(std::move(cells));
    }
    return rows;
}

// The rows `page` reads, taken from every row `whole` read.
OverlayState::ListRows pageOf(const TempResultQuery &page, DisplayDispatch::Range range, const TempResultQuery &whole,
                              const QList<QStringList> &rows)
{
    const auto slice = page.sliceOf(whole, rows.size());
    Q_ASSERT(slice);
    return {true, true, range.first, range.last, rows.mid(slice->first, slice->count)};
}

TempResultQuery everyRow(TempResultQuery query)
{
    query.clearRange();
    return query;
}

} // namespace

OverlayState::OverlayState(PageContext &dm, QObject *parent) : QObject(parent), m_dm(dm), m_content(dm)
{
    // The bound texts follow every saved record; the captions and titles the language.
    connect(&dm.store(), &ScoreStore::scoreBSaved, this, [this] {
        m_content.recordSaved();
        m_fresh.record = true;
        markChanged();
    });
    connect(&dm.languages(), &LanguageDispatcher::languageChanged, this, &OverlayState::markChanged);
    connect(&dm.feed(), &FeedStatus::changed, this, &OverlayState::markChanged);
    connect(&dm.relay(), &RelayStatus::changed, this, &OverlayState::markChanged);
    connect(&dm.onAir(), &OnAirModel::changed, this, &OverlayState::markChanged);
    bindTexts();
}

OverlayState::~OverlayState() = default;

void OverlayState::bindTexts()
{
    // The same tables and items the windows bind, so each text follows the
    // language exactly as the window's does.
    const QJsonObject windows = OverlayLayout::windows();
    for (auto window = windows.begin(); window != windows.end(); ++window) {
        const QString key = window.key();
        const QJsonObject design = window.value().toObject();
        auto *component = new TranslationComponent(m_dm.languages(), design.value(u"table").toString(), this);
        const QJsonArray controls = design.value(u"controls").toArray();
        for (const QJsonValue &value : controls) {
            const QJsonObject control = value.toObject();
            const QString kind = control.value(u"kind").toString();
            if (kind != u"caption" && kind != u"title")
                continue;
            const QString name = control.value(u"name").toString();
            m_texts[key][name] = QString();
            component->bind(name, [this, key, name](const QString &text) {
                m_texts[key][name] = text;
                m_fresh.texts = true;
                markChanged();
            });
        }
        component->link();
    }
    // Captions only the broadcast pages show.
    auto *broadcast = new TranslationComponent(m_dm.languages(), QStringLiteral("TfrmBroadcast"), this);
    for (const QString &name : BroadcastCaptions) {
        m_broadcastTexts[name] = QString();
        broadcast->bind(name, [this, name](const QString &text) {
            m_broadcastTexts[name] = text;
            m_fresh.texts = true;
            markChanged();
        });
    }
    broadcast->link();
}

void OverlayState::markChanged()
{
    if (m_changePending)
        return;
    m_changePending = true;
    // A posted call, not a timer: it runs before the windows' repaints,
    // which wait at a lower priority, so the pages never wait on them.
    QMetaObject::invokeMethod(this, [this] {
        // The on-air model's own change, which follows, goes out with this one.
        m_content.update(*this, std::exchange(m_fresh, {}));
        m_changePending = false;
        emit changed();
    }, Qt::QueuedConnection);
}

void OverlayState::showDiveWindow(bool synchro)
{
    const DiveKind wanted = synchro ? DiveKind::Synchro : DiveKind::Individual;
    if (m_dive != wanted) {
        // A new window: empty pair label, no banner, no "m" until it is refreshed.
        m_dive = wanted;
        m_pairLabel.clear();
        m_bannerText.clear();
        m_bannerShown = false;
        m_boardUnitShown = false;
    }
    m_fresh.dive = true;
    markChanged();
}

void OverlayState::updateSynchroPair()
{
    if (m_dive != DiveKind::Synchro)
        return;
    const ScoreStore &store = m_dm.store();
    m_pairLabel = OverlayTexts::pairLabel(store.scoreBValue(ScoreBField::SurnameA),
                                          store.scoreBValue(ScoreBField::SurnameB));
    m_fresh.dive = true;
    markChanged();
}

void OverlayState::refreshDiveVisibility(bool synchro)
{
    if (m_dive != (synchro ? DiveKind::Synchro : DiveKind::Individual))
        return;
    if (!synchro)
        m_boardUnitShown = OverlayTexts::showsBoardUnit(m_dm.store());
    refreshBanner();
    m_fresh.dive = true;
    markChanged();
}

void OverlayState::refreshBanner()
{
    const int index = OverlayTexts::bannerIndex(m_dm.store());
    m_bannerText = m_dm.PenaltyTexts().value(index);
    m_bannerShown = index > 0;
}

void OverlayState::refreshRankList()
{
    const ScoreStore &store = m_dm.store();
    const bool byName = store.scoreBValue(ScoreBField::DoNotRank).toBool();
    m_texts[QStringLiteral("rank")][QStringLiteral("lblRankList")] = OverlayTexts::rankListTitle(byName);
    const auto range = m_dm.listRange();
    const QChar separator = m_dm.LocalDecimalSeparator();
    // Every row read once; the window's page and the leaders are parts of it,
    // and the windows' own reads after this one come from the store's cache.
    const TempResultQuery whole = everyRow(ListQueries::rankList(byName, range, separator));
    m_rankAll = {true, false, 0, 0, rowsOf(store.tempResultRows(whole), 0)};
    m_rank = pageOf(ListQueries::rankList(byName, range, separator), range, whole, m_rankAll.rows);
    const DisplayDispatch::Range top{1, LeaderRows};
    m_leaders = pageOf(ListQueries::rankList(byName, top, separator), top, whole, m_rankAll.rows);
    m_fresh.rank = true;
    markChanged();
}

void OverlayState::refreshStartList()
{
    const ScoreStore &store = m_dm.store();
    const auto range = m_dm.listRange();
    const TempResultQuery whole = everyRow(ListQueries::startList(range));
    m_startAll = {true, false, 0, 0, rowsOf(store.tempResultRows(whole), -1)};
    m_start = pageOf(ListQueries::startList(range), range, whole, m_startAll.rows);
    m_fresh.start = true;
    markChanged();
}

void OverlayState::refreshJudgePanel()
{
    m_judges = {true, false, 0, 0, rowsOf(m_dm.store().tempResultRows(ListQueries::judgePanel()), -1)};
    m_fresh.judges = true;
    markChanged();
}

void OverlayState::closeListQueries()
{
    for (ListRows *list : {&m_start, &m_rank, &m_judges, &m_leaders, &m_startAll, &m_rankAll})
        *list = ListRows{};
    markChanged();
}

void OverlayState::setNextPageEnabled(bool)
{
    // The pages have no buttons; the page itself may have moved.
    markChanged();
}
