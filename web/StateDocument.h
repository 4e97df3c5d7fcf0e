#pragma once

#include <QByteArray>
#include <QString>

class JsonWriter;
class OverlayState;
class PageContext;
class ScoreStore;

// The overlay pages' state as one JSON document: every ScoreB column (its
// value and the text a bound label shows), the dive window's computed parts,
// the rows each list shows, the page, the mode, the titles and captions, the
// colours, the font and the reading order, the feed from the hosts, and the
// event's dives so far.
namespace StateDocument {

inline constexpr int Version = 4;

// Compact JSON in which <, >, & and the two Unicode line separators appear
// only as \u escapes, so the text stays inert wherever it is put.
QByteArray write(PageContext &dm, const OverlayState &state);

// Every ScoreB column by name: its value (null without a record), or with
// `texts` the text a bound label shows.
void writeScoreB(JsonWriter &json, const ScoreStore &store, bool texts);

// A Windows colour value (red in the lowest byte) as CSS "#rrggbb".
QString cssColour(qint32 windowsColour);

} // namespace StateDocument
