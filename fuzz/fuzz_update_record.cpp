// Arbitrary bytes as an update file, through every step that reads it:
// decoding, line 0, items, the mode, the completeness check, the ScoreB
// values and each entry's values. AppError is the expected way to refuse;
// anything else escaping, a broken invariant or a sanitizer report is a finding.

#include "core/AppError.h"
#include "update/RecordValues.h"
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"
#include "update/WholeNumber.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int CodePages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950};

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool isKind(const QVariant &value, ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer: return value.metaType() == QMetaType::fromType<int>();
    case ColumnKind::Boolean: return value.metaType() == QMetaType::fromType<bool>();
    case ColumnKind::Text: return value.metaType() == QMetaType::fromType<QString>();
    }
    return false;
}

void checkValue(const QVariant &value, const ColumnDef &column)
{
    if (!value.isValid()) {
        require(column.kind != ColumnKind::Text, "a text column is never NULL from an item");
        return;
    }
    require(isKind(value, column.kind), "value of the column's kind");
    if (column.kind == ColumnKind::Text) {
        const QString text = value.toString();
        require(!text.isNull(), "text is not a null string");
        require(text.size() <= column.size, "text within its column's size");
    }
}

void checkEntry(const TempResultValues &values)
{
    for (int i = 0; i < ScoreTables::TempResultColumnCount; ++i) {
        if (i == int(TempResultField::Place) || i == int(TempResultField::Score)) {
            if (!values[i].isValid())
                continue;
        }
        checkValue(values[i], ScoreTables::TempResult[i]);
    }
    const QVariant &place = values[int(TempResultField::Place)];
    require(!place.isValid() || place.toInt() != RecordValues::NoPlace, "1000 is stored as no place");
    require(place.isValid() || values[int(TempResultField::Score)].isValid(), "an unplaced entry has a score text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Code page and separator follow from the length, so that the corpus stays
    // plain update files and every code page still gets its share.
    const int codePage = CodePages[size % std::size(CodePages)];
    const QString separator = (size / std::size(CodePages)) % 2 ? QStringLiteral(",") : QStringLiteral(".");

    QString line;
    try {
        line = UpdateFileText(codePage).firstLineOf(QByteArrayView(data, qsizetype(size)));
    } catch (const AppError &) {
        require(size == 0 || size <= 3, "only an empty text has no line");
        return 0;
    }
    require(!line.contains(u'\r') && !line.contains(u'\n'), "line 0 holds no line break");

    const UpdateRecord record = UpdateRecord::fromLine(line);
    const qsizetype mark = line.indexOf(u"|^");
    if (record.itemCount() > 0)
        require(record.items().join(u'|') == line.first(mark), "items are the text before the mark");
    else
        require(mark <= 0, "a record with a mark after some text has items");

    try {
        const qint32 mode = record.mode();
        require(WholeNumber::parse(QString::number(mode)) == mode, "a mode reads back as itself");
    } catch (const AppError &) {
    }

    bool complete = true;
    try {
        record.checkComplete();
    } catch (const AppError &) {
        complete = false;
    }
    const qsizetype count = record.itemCount();
    require(complete == (count >= UpdateRecord::FirstEntryPosition
                         && (count - UpdateRecord::FirstEntryPosition) % UpdateRecord::EntrySize == 0),
            "the check refuses exactly the short records");

    const RecordValues values(separator);
    bool doNotRank = false;
    try {
        const ScoreBValues scoreB = values.scoreB(record);
        for (int i = 0; i < ScoreTables::ScoreBColumnCount; ++i)
            checkValue(scoreB[i], ScoreTables::ScoreB[i]);
        doNotRank = scoreB[int(ScoreBField::DoNotRank)].toBool();
    } catch (const AppError &) {
    }

    for (qsizetype k = 0; UpdateRecord::entryPosition(k) < count; ++k) {
        for (const bool unranked : {doNotRank, !doNotRank}) {
            try {
                checkEntry(values.entry(record, k, unranked));
            } catch (const AppError &) {
            }
        }
    }
    return 0;
}
