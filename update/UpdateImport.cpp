#include "update/UpdateImport.h"

#include "core/AppError.h"
#include "core/ScoreStore.h"
#include "update/RecordValues.h"
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"

#include <QFile>

#include <algorithm>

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

QVariant &at(ScoreBValues &values, ScoreBField field)
{
    return values[static_cast<int>(field)];
}

// Place, the localised numbers and the diver names, as the record is shown.
void adjust(ScoreBValues &values, bool doNotRank, const QString &separator)
{
    QString place = at(values, ScoreBField::Place).toString();
    if (doNotRank)
        place.clear();
    else if (place.startsWith(QLatin1Char('P')))
        place.remove(0, 1);
    at(values, ScoreBField::Place) = place;

    if (separator != QLatin1String(".")) {
        for (ScoreBField field : {ScoreBField::Tariff, ScoreBField::Points, ScoreBField::CumPoints}) {
            QVariant &value = at(values, field);
            if (!value.isNull())
                value = value.toString().replace(QLatin1Char('.'), separator);
        }
    }

    // A host marks guests and the like after " --"; only the name goes on air.
    for (ScoreBField field : {ScoreBField::DiverA, ScoreBField::DiverB}) {
        const QString name = at(values, field).toString();
        if (name.contains(QLatin1String("--")))
            at(values, field) = name.left(std::max<qsizetype>(name.indexOf(QLatin1String(" --")), 0));
    }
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
    m_state.CurrentMode = RecordMode{record.mode()};
    if (!isActedOn(m_state.CurrentMode))
        return std::nullopt;
    // A short record stops here, before anything in the store changes.
    record.checkComplete();

    const RecordValues convert(m_decimalSeparator);
    ScoreBValues values = convert.scoreB(record);

    // One transaction for the whole record, committed however it ends, so
    // what was stored before a failure stays stored.
    ScoreStore::Batch batch(m_store);
    m_store.saveScoreB(values);
    values = *m_store.scoreB();
    const bool doNotRank = readBoolean(values, ScoreBField::DoNotRank);
    m_state.SynchFlag = readBoolean(values, ScoreBField::Synch);

    adjust(values, doNotRank, m_decimalSeparator);
    m_store.saveScoreB(values);

    m_store.clearTempResult();
    qint32 round = 0;
    for (qsizetype k = 0; k < record.entryCount(); ++k) {
        const TempResultValues entry = convert.entry(record, k, doNotRank);
        m_store.insertTempResult(entry);
        round = entry[static_cast<int>(TempResultField::Round)].toInt();
    }
    m_state.EntryCount = m_store.tempResultCount();
    batch.commit();
    return round;
}
