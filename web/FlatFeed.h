#pragma once

#include "update/OnAirModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A broadcast graphic's content as a flat table for title tools that map
// fields by column: one row per list entry (the dive card one row), every
// value the text the graphic shows, under stable English column names. Made
// from what the on-air model holds for the graphic (the same content the
// state document carries), so the feeds never keep rules of their own.
namespace FlatFeed {

enum class Format { Json, Xml, Csv };

struct Table
{
    QString name; // the feed's, and the XML root's
    QStringList columns;
    QList<QStringList> rows; // each as long as `columns`
};

// The feeds' names: dive, rank, start, judges, leaders, history.
QString nameOf(OnAirModel::Graphic graphic);
std::optional<OnAirModel::Graphic> graphicNamed(QStringView name);
std::optional<Format> formatNamed(QStringView extension);
QByteArray mimeType(Format format);

// Every column of the graphic's feed, in order, whatever it holds now.
QStringList columns(OnAirModel::Graphic graphic);
// `currentPage`: of a list, only the rows of the page the graphic shows.
Table table(const OnAirModel &model, OnAirModel::Graphic graphic, bool currentPage = false);

// JSON: an array of objects. XML: the root named after the feed, a <row> per
// row with an element per column. CSV: RFC 4180, a header row, CR LF. All UTF-8.
QByteArray write(const Table &table, Format format);

} // namespace FlatFeed
