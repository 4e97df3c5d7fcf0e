#pragma once

#include "archive/ArchiveFile.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

// A day file of the archive with rows put in by another connection, as the
// writer leaves them.
namespace ArchiveDay {

struct Row
{
    qint64 receivedMs;
    QString host;
    qint32 mode;
    QString event;
    std::optional<qint32> round;
    QByteArray bytes;
};

// An update record's line as the archive keeps it: its mode, event and
// round from the line, the bytes as a host sends the file.
inline Row rowOf(const QString &line, qint64 receivedMs, const QString &host = QStringLiteral("HOST-A"))
{
    const QStringList items = line.left(line.indexOf(QStringLiteral("|^"))).split(u'|');
    bool numbered = false;
    const int round = items.value(5).toInt(&numbered);
    return {receivedMs, host, items.value(30).toInt(), items.value(59),
            numbered ? std::optional<qint32>(round) : std::nullopt, "\xEF\xBB\xBF" + line.toUtf8() + "\r\n"};
}

inline bool write(const QString &path, const QList<Row> &rows)
{
    {
        ArchiveFile created(path, ArchiveFile::Mode::Write);
    }
    const QString name = QStringLiteral("archive-day-fixture");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery insert(db);
        ok = ok && insert.prepare(QStringLiteral("INSERT INTO records(received_ms, host, mode, event, round, bytes) "
                                                 "VALUES (?, ?, ?, ?, ?, ?)"));
        for (const Row &row : rows) {
            insert.addBindValue(row.receivedMs);
            insert.addBindValue(row.host);
            insert.addBindValue(row.mode);
            insert.addBindValue(row.event);
            insert.addBindValue(row.round ? QVariant(*row.round) : QVariant(QMetaType(QMetaType::Int)));
            insert.addBindValue(row.bytes);
            ok = ok && insert.exec();
            if (!ok)
                qWarning() << insert.lastError().text();
        }
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace ArchiveDay
