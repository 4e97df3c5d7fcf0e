#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Reads a database file through a connection of its own, as another program
// would; each query is finished at once, so no read transaction stays open.
class DatabaseReader
{
public:
    explicit DatabaseReader(const QString &fileName)
        : m_name(QStringLiteral("reader-%1").arg(++serial()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_open = db.open();
        m_error = db.lastError().text();
    }
    ~DatabaseReader()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    DatabaseReader(const DatabaseReader &) = delete;
    DatabaseReader &operator=(const DatabaseReader &) = delete;

    bool isOpen() const { return m_open; }
    const QString &error() const { return m_error; }

    // Every row of the result; an empty list and error() set on failure.
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {})
    {
        QList<QVariantList> result;
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.prepare(sql)) {
            m_error = query.lastError().text();
            return result;
        }
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            m_error = query.lastError().text();
            return result;
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.isNull(i) ? QVariant() : query.value(i));
            result.append(row);
        }
        return result;
    }

    QVariant value(const QString &sql, const QVariantList &values = {})
    {
        const QList<QVariantList> result = rows(sql, values);
        return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
    }

    QStringList tables()
    {
        QStringList names;
        for (const QVariantList &row :
             rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            names.append(row.first().toString());
        return names;
    }

private:
    static int &serial()
    {
        static int n = 0;
        return n;
    }

    QString m_name;
    bool m_open = false;
    QString m_error;
};
