#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The records a host plays through, one after the other, and where it is.
class RecordReplay
{
public:
    // One record a line; blank lines and lines starting with '#' are skipped.
    // Throws std::runtime_error when the file cannot be read or holds no record.
    static RecordReplay fromFile(const QString &path);
    static RecordReplay fromLines(const QString &text, const QString &origin);
    static RecordReplay single(const QString &record);
    // Update files served as they stand, each after its own gap.
    struct File
    {
        QByteArray bytes;
        int gapMs = 0; // after the record before; the first one's is not waited
    };
    static RecordReplay fromFiles(const QList<File> &files);

    int count() const { return static_cast<int>(m_records.size()); }
    int position() const { return m_position; } // 0-based
    const QString &current() const { return m_records.at(m_position); }
    const QStringList &records() const { return m_records; }
    // Empty unless made from files.
    bool hasFiles() const { return !m_files.isEmpty(); }
    const File &file(int index) const { return m_files.at(index); }

    bool atEnd() const { return m_position == count() - 1; }
    // Moves on one record; at the end wraps around when loop is set, else
    // stays and returns false.
    bool advance(bool loop);
    // 0-based; throws std::out_of_range when there is no such record.
    void moveTo(int index);

    // A record's items: the text before the first "|^", split at every "|".
    static QStringList items(const QString &record);

private:
    QStringList m_records;
    QList<File> m_files;
    int m_position = 0;
};
