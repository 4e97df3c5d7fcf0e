#include "RecordReplay.h"

#include <QFile>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

RecordReplay RecordReplay::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(u"cannot read %1: %2"_s.arg(path, file.errorString()).toStdString());
    return fromLines(QString::fromUtf8(file.readAll()), path);
}

RecordReplay RecordReplay::fromLines(const QString &text, const QString &origin)
{
    RecordReplay replay;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        replay.m_records.append(line);
    }
    if (replay.m_records.isEmpty())
        throw std::runtime_error(u"%1 holds no record"_s.arg(origin).toStdString());
    return replay;
}

RecordReplay RecordReplay::single(const QString &record)
{
    RecordReplay replay;
    replay.m_records.append(record);
    return replay;
}

RecordReplay RecordReplay::fromFiles(const QList<File> &files)
{
    if (files.isEmpty())
        throw std::runtime_error("no record to play");
    RecordReplay replay;
    replay.m_files = files;
    // Their text, as far as a line shows it, for the commands that work on text.
    for (const File &file : files)
        replay.m_records.append(QString::fromLatin1(file.bytes).section(u'\n', 0, 0).remove(u'\r'));
    return replay;
}

bool RecordReplay::advance(bool loop)
{
    if (!atEnd()) {
        ++m_position;
        return true;
    }
    if (!loop)
        return false;
    m_position = 0;
    return true;
}

void RecordReplay::moveTo(int index)
{
    if (index < 0 || index >= count())
        throw std::out_of_range(u"no record %1 (there are %2)"_s.arg(index + 1).arg(count()).toStdString());
    m_position = index;
}

QStringList RecordReplay::items(const QString &record)
{
    const qsizetype end = record.indexOf(u"|^"_s);
    return (end < 0 ? record : record.left(end)).split(u'|');
}
