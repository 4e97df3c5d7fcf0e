#pragma once

#include <QJsonObject>
#include <QString>

// The overlay pages' copy of the windows' designed layouts (layout.json,
// built in beside the pages): client sizes, every control's place and
// alignment, what it shows and the grid columns.
namespace OverlayLayout {

// Where the pages are built in.
inline const QString ResourceFolder = QStringLiteral(":/web/");

// The parsed document; raises AppError when it cannot be read.
const QJsonObject &document();

// The window entries by key ("dive-individual", "start", ...).
QJsonObject windows();

} // namespace OverlayLayout
