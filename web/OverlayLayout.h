#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// The overlays' designed layouts (layout.json, built in beside the pages),
// read by the windows to place their controls and fetched by the pages to
// draw the same: client sizes, every control's place, alignment and what
// it shows, the grid columns, and the pages that show the windows.
namespace OverlayLayout {

// Where the pages are built in.
inline const QString ResourceFolder = QStringLiteral(":/web/");

// One column of a list grid, left to right.
struct Column
{
    QString content; // "value", "place" or "spacer"
    int width = 0;   // at 96 dpi
    Qt::Alignment alignment;
};

struct Control
{
    QString name;  // the window's name for it, also its translation item
    QString kind;  // "caption", "bound", "text", "boardUnit", "pair", "banner", "title", "grid"
    QRect rect;    // at 96 dpi, in the client area
    Qt::Alignment alignment;
    QString field; // bound: the ScoreB column it shows
    QString text;  // fixed text, or a caption's or title's untranslated one
    QList<Column> columns; // grid
};

struct Window
{
    QString key; // "dive-individual", "start", ...
    QString caption;
    QString table; // of the window's translations
    QString list;  // list windows: which of the state's lists it shows
    QSize client;  // at 96 dpi
    QSize outer;   // at 96 dpi, for the sizing rule
    QList<Control> controls;

    // Raises AppError when the layout has no control of that name.
    const Control &control(const QString &name) const;
};

// A page of the server, showing one of its windows at a time; the server
// routes each path of the list to its file.
struct Page
{
    QByteArray path;
    QStringList windows;
    QString title;
    QString file; // built in, served at the path: overlay.html unless the entry names one
};

// The parsed document; raises AppError when it cannot be read.
const QJsonObject &document();

// The window entries by key, as the document has them.
QJsonObject windows();

// One window; raises AppError for a key the layout lacks.
const Window &window(const QString &key);

// Every page, in the document's order.
const QList<Page> &pages();

} // namespace OverlayLayout
