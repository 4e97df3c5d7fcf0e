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

} // namespace

UpdateImport::UpdateImport(ScoreStore &store) : m_store(store)
{
}

std::optional<qint32> UpdateImport::importFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Unable to open %1: %2").arg(path, file.errorString()));
    return importBytes(file.readAll());
}

std::optional<qint32> UpdateImport::importBytes(QByteArrayView bytes)
{
    const UpdateRecord record = UpdateRecord::fromLine(UpdateFileText(m_ansiCodePage).firstLineOf(bytes));
    const RecordMode mode{record.mode()};
    if (!isActedOn(mode)) {
        // Nothing else of such a record is read, so nothing of it can fail.
        m_state.CurrentMode = mode;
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
    return entries.isEmpty() ? 0 : entries.constLast()[static_cast<int>(TempResultField::Round)].toInt();
}
