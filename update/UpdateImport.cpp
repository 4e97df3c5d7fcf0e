#include "update/UpdateImport.h"

#include "core/AppError.h"
#include "core/ScoreStore.h"
#include "update/RecordValues.h"
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"

#include <QFile>
#include <QList>


namespace {
bool isActedOn(RecordMode mode)
{
    switch (mode) {
    case RecordMode::Dive:
    case RecordMode::RankList:
    case RecordMode::StartList:
    case RecordMode::JudgePanel: return true;
    case RecordMode::None: break;
    }
    return false;
}

bool readBoolean(const ScoreBValues &values, ScoreBField field)
{
    const QVariant &value = values[static_cast<int>(field)];
    if (value.isNull())
        throw AppError(QStringLiteral("Could not convert variant of type (Null) into type (Boolean)"));
    return value.toBool();
}

std::optional<qint32> roundOf(const QVariant &value)
{
    bool ok = false;
    const qint32 round = value.toInt(&ok);
    return value.isNull() || !ok ? std::nullopt : std::optional<qint32>(round);
}

// A record of a mode not acted on is not converted; its items are taken as
// the store would keep them.
UpdateImport::Imported imported(QByteArrayView bytes, const UpdateRecord &record, RecordMode mode)
{
    const qsizetype eventAt = UpdateRecord::columnPosition(ScoreBField::EventTitle);
    const qsizetype roundAt = UpdateRecord::columnPosition(ScoreBField::ERound);
    const QString event = eventAt < record.itemCount()
        ? record.items().at(eventAt).left(ScoreTables::ScoreB[int(ScoreBField::EventTitle)].size)
        : QString();
    const QString round = roundAt < record.itemCount() ? record.items().at(roundAt).trimmed() : QString();
    return {bytes.toByteArray(), qint32(mode), event, round.isEmpty() ? std::nullopt : roundOf(round)};
}
} // namespace

UpdateImport::UpdateImport(ScoreStore &store) : m_store(store)
{
}

std::optional<qint32> UpdateImport::importFile(const QString &path)
{
    m_imported.reset();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Unable to open %1: %2").arg(path, file.errorString()));
    return importBytes(file.readAll());
}

std::optional<qint32> UpdateImport::importBytes(QByteArrayView bytes)
{
    m_imported.reset();
    const UpdateRecord record = UpdateRecord::fromLine(UpdateFileText(m_ansiCodePage).firstLineOf(bytes));
    const RecordMode mode{record.mode()};
    if (!isActedOn(mode)) {
        // Nothing else of such a record is read, so nothing of it can fail.
        m_state.CurrentMode = mode;
        m_imported = imported(bytes, record, mode);
        return std::nullopt;
    }
    record.checkComplete();

    // The whole record is converted and checked before anything is written,
    // so that a bad item anywhere leaves the store, the shared values and
    // what follows them on the record before.
    const RecordValues convert(m_decimalSeparator);
    ScoreBValues values = convert.scoreB(record);
    const bool doNotRank = readBoolean(values, ScoreBField::DoNotRank);
    const bool synch = readBoolean(values, ScoreBField::Synch);
    convert.adjust(values, doNotRank);
    QList<TempResultValues> entries;
    entries.reserve(record.entryCount());
    for (qsizetype k = 0; k < record.entryCount(); ++k)
        entries.append(convert.entry(record, k, doNotRank));

    // One transaction: a store that fails part-way rolls back to the record before.
    ScoreStore::Batch batch(m_store);
    m_store.saveScoreB(values);
    m_store.clearTempResult();
    for (const TempResultValues &entry : std::as_const(entries))
        m_store.insertTempResult(entry);
    const qint32 entryCount = m_store.tempResultCount();
    batch.commit();

    m_state = UpdateState{mode, entryCount, synch};
    m_imported = Imported{bytes.toByteArray(), qint32(mode), values[int(ScoreBField::EventTitle)].toString(),
                          roundOf(values[int(ScoreBField::ERound)])};
    return entries.isEmpty() ? 0 : entries.constLast()[static_cast<int>(TempResultField::Round)].toInt();
}
