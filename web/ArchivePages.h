#pragma once

#include "web/PageConnection.h"

#include <QByteArray>
#include <QString>

class PageContext;

// The archive as the operator looks back on it over HTTP: /archive lists
// the days and events kept, in the operator's language; below it, for one
// event of one day (/archive/YYYY-MM-DD/N/, N its place in that day's list
// from 1) its final results and start list as CSV (results.csv, start.csv)
// and the records as they came (records.jsonl, a JSON object a line). Every
// step of an address is checked against what the archive holds, never used
// as a path; a record answer is bounded and names the next with ?from=.
class ArchivePages
{
public:
    static inline const QByteArray Prefix = QByteArrayLiteral("/archive");
    // A records answer ends after the minute in which it passed this many.
    static constexpr qsizetype MostRecords = 2000;

    explicit ArchivePages(PageContext &dm);

    // `/archive` itself.
    PageResponse index() const;
    // Any address below `/archive/`.
    PageResponse below(const PageRequest &request) const;

private:
    PageResponse results(const QString &day, const QString &event, const QString &host, bool startList) const;
    PageResponse records(const QString &day, const QString &event, const QString &host, const QByteArray &path,
                         qint64 fromMs, qint64 lastMs) const;
    QString text(const QString &item) const;
    QString folder() const;

    PageContext &m_dm;
};
