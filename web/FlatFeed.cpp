#include "web/FlatFeed.h"

#include "web/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

#include <array>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace FlatFeed {

namespace {

using Graphic = OnAirModel::Graphic;

constexpr std::array<const char16_t *, OnAirModel::GraphicCount> FeedNames{u"dive",   u"rank",    u"start",
                                                                           u"judges", u"leaders", u"history"};

// A dive card's column and the record's column whose text it is.
struct Field
{
    QLatin1StringView column;
    QLatin1StringView scoreB;
};

constexpr Field Sequence[] = {
    {"StartNumber"_L1, "EStart"_L1}, {"Starters"_L1, "NoOfDivers"_L1},
    {"Round"_L1, "ERound"_L1},       {"Rounds"_L1, "NoOfRounds"_L1},
    {"Attempt"_L1, "EAttempt"_L1},
};
constexpr Field Dive[] = {
    {"DiveNumber"_L1, "DiveNo"_L1},           {"Position"_L1, "Position"_L1},
    {"Description"_L1, "DiveDescription"_L1}, {"ShortDescription"_L1, "ShortDiveName"_L1},
    {"Board"_L1, "Board"_L1},
};
constexpr Field Scores[] = {
    {"Difficulty"_L1, "Tariff"_L1}, {"Judges"_L1, "Jdgs"_L1},
    {"Award1"_L1, "J1"_L1},         {"Award2"_L1, "J2"_L1},
    {"Award3"_L1, "J3"_L1},         {"Award4"_L1, "J4"_L1},
    {"Award5"_L1, "J5"_L1},         {"Award6"_L1, "J6"_L1},
    {"Award7"_L1, "J7"_L1},         {"Award8"_L1, "J8"_L1},
    {"Award9"_L1, "J9"_L1},         {"Award10"_L1, "J10"_L1},
    {"Award11"_L1, "J11"_L1},       {"JudgesTotal"_L1, "JTot"_L1},
    {"Points"_L1, "Points"_L1},     {"Total"_L1, "CumPoints"_L1},
    {"Place"_L1, "Place"_L1},       {"Needs"_L1, "Needs"_L1},
    {"Predicted"_L1, "Predict"_L1}, {"Penalty"_L1, "Penalty"_L1},
};
constexpr Field Titles[] = {
    {"Event"_L1, "EventTitle"_L1},
    {"ShortEvent"_L1, "ShortTitle"_L1},
    {"Meet"_L1, "MeetTitle"_L1},
    {"SecondsPerDive"_L1, "SecsPerDive"_L1},
};
constexpr Field Divers[] = {
    {"DiverA"_L1, "DiverA"_L1},         {"FirstNameA"_L1, "FirstNameA"_L1}, {"SurnameA"_L1, "SurnameA"_L1},
    {"TeamA"_L1, "TeamA"_L1},           {"TeamCodeA"_L1, "TeamCodeA"_L1},   {"TeamA2"_L1, "TeamA2"_L1},
    {"TeamCodeA2"_L1, "TeamCodeA2"_L1}, {"DiverB"_L1, "DiverB"_L1},         {"FirstNameB"_L1, "FirstNameB"_L1},
    {"SurnameB"_L1, "SurnameB"_L1},     {"TeamB"_L1, "TeamB"_L1},           {"TeamCodeB"_L1, "TeamCodeB"_L1},
    {"TeamB2"_L1, "TeamB2"_L1},         {"TeamCodeB2"_L1, "TeamCodeB2"_L1},
};
// The dive window's captions, in the operator's language.
constexpr Field Captions[] = {
    {"RoundLabel"_L1, "lblRound"_L1}, {"StartLabel"_L1, "lblStart"_L1},
    {"ScoreLabel"_L1, "lblScore"_L1}, {"TotalLabel"_L1, "lblTotal"_L1},
    {"ExecutionLabel"_L1, "lblExec"_L1}, {"SynchronisationLabel"_L1, "lblSynch"_L1},
};

// A list's column and the column of the content's rows it comes from.
struct Cell
{
    QLatin1StringView column;
    QLatin1StringView from;
};

constexpr Cell Ranked[] = {{"Place"_L1, "Place"_L1}, {"Score"_L1, "Score"_L1}, {"Name"_L1, "Name"_L1},
                           {"TeamCode"_L1, "TCode"_L1}};
constexpr Cell Started[] = {{"StartNumber"_L1, "StartOrder"_L1}, {"Name"_L1, "Name"_L1}, {"TeamCode"_L1, "TCode"_L1}};
constexpr Cell Panel[] = {{"Code"_L1, "TCode"_L1}, {"Name"_L1, "Name"_L1}};
// "Round" is the list's own (the round on air), so a dive's round is named apart.
constexpr Cell Dives[] = {{"DiveRound"_L1, "Round"_L1}, {"Dive"_L1, "Dive"_L1},   {"Difficulty"_L1, "Tariff"_L1},
                          {"Points"_L1, "Points"_L1},   {"Total"_L1, "Total"_L1}, {"Place"_L1, "Place"_L1}};

QLatin1StringView truth(bool value)
{
    return value ? "true"_L1 : "false"_L1;
}

QString joined(const QString &a, const QString &b, QChar separator)
{
    if (a.isEmpty() || b.isEmpty())
        return a + b;
    return a + separator + b;
}

// A row under construction: its values in order and, when `named`, the
// columns' names (the same for every row: a table names them once).
class Row
{
public:
    explicit Row(bool named = false) : m_named(named) {}
    void add(QLatin1StringView column, const QString &value)
    {
        if (m_named)
            columns.append(column);
        values.append(value);
    }
    QStringList columns;
    QStringList values;

private:
    bool m_named;
};

QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isBool())
        return truth(value.toBool());
    return {};
}

Row diveRow(const QJsonObject &content, bool onAir, bool named = false)
{
    const QJsonObject texts = content.value("scoreBText"_L1).toObject();
    const QJsonObject captions = content.value("texts"_L1).toObject();
    const QJsonObject banner = content.value("banner"_L1).toObject();
    const QString window = content.value("window"_L1).toString();
    const QString pair = content.value("pairLabel"_L1).toString();
    const auto text = [&texts](QLatin1StringView field) { return textOf(texts.value(field)); };
    const auto fields = [&](Row &row, const auto &list) {
        for (const Field &field : list)
            row.add(field.column, text(field.scoreB));
    };

    Row row(named);
    row.add("OnAir"_L1, truth(onAir));
    row.add("Kind"_L1, window);
    // The name line of the window: a pair is named by its label.
    row.add("Diver"_L1, window == "synchro"_L1 ? pair : text("DiverA"_L1));
    row.add("Team"_L1, text("TeamA"_L1));
    row.add("TeamCode"_L1, text("TeamCodeA"_L1));
    fields(row, Sequence);
    row.add("StartOfStarters"_L1, joined(text("EStart"_L1), text("NoOfDivers"_L1), u'/'));
    row.add("RoundOfRounds"_L1, joined(text("ERound"_L1), text("NoOfRounds"_L1), u'/'));
    fields(row, Dive);
    row.add("BoardUnit"_L1, content.value("boardUnitShown"_L1).toBool() ? u"m"_s : QString());
    fields(row, Scores);
    row.add("PenaltyText"_L1, banner.value("shown"_L1).toBool() ? banner.value("text"_L1).toString() : QString());
    fields(row, Titles);
    fields(row, Divers);
    row.add("Pair"_L1, pair);
    for (const Field &caption : Captions)
        row.add(caption.column, captions.value(caption.scoreB).toString());
    return row;
}

std::span<const Cell> cellsOf(Graphic graphic)
{
    switch (graphic) {
    case Graphic::Start: return Started;
    case Graphic::Judges: return Panel;
    case Graphic::History: return Dives;
    case Graphic::Rank:
    case Graphic::Leaderboard:
    case Graphic::Dive: break;
    }
    return Ranked;
}

// What every row of a list takes from its content, worked out once per list.
struct ListContent
{
    ListContent(Graphic graphic, const QJsonObject &content)
    {
        const QJsonArray columns = content.value("columns"_L1).toArray();
        for (const Cell &cell : cellsOf(graphic)) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                if (columns.at(i).toString() == cell.from)
                    at = i;
            }
            cellAt.append(at);
        }
        title = content.value("title"_L1).toString();
        event = content.value("eventTitle"_L1).toString();
        round = textOf(content.value("round"_L1));
        entries = textOf(content.value("entryCount"_L1));
        diver = content.value("name"_L1).toString();
        start = textOf(content.value("start"_L1));
    }
    // Of each of the graphic's cells, the content's column, or -1.
    QList<qsizetype> cellAt;
    QString title;
    QString event;
    QString round;
    QString entries;
    // The dives so far: whose they are.
    QString diver;
    QString start;
};

// One entry of a list; `cells` its texts in the content's column order.
void listRow(Row &row, Graphic graphic, const ListContent &list, const QJsonArray &cells, qint32 number,
             qint32 pageFirst, bool onAir)
{
    row.add("Row"_L1, number > 0 ? QString::number(number) : QString());
    const std::span<const Cell> wanted = cellsOf(graphic);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const qsizetype at = list.cellAt.value(qsizetype(i), -1);
        row.add(wanted[i].column, at < 0 ? QString() : textOf(cells.at(at)));
    }
    if (OnAirModel::pages(graphic)) {
        row.add("Page"_L1, number > 0 ? QString::number((number - 1) / OnAirModel::PageRows + 1) : QString());
        row.add("OnPage"_L1, truth(number >= pageFirst && number < pageFirst + OnAirModel::PageRows));
    }
    if (graphic == Graphic::History) {
        row.add("Diver"_L1, list.diver);
        row.add("StartNumber"_L1, list.start);
    }
    row.add("Title"_L1, list.title);
    row.add("Event"_L1, list.event);
    row.add("Round"_L1, list.round);
    row.add("Entries"_L1, list.entries);
    row.add("OnAir"_L1, truth(onAir));
}

// What XML 1.0 cannot hold at all goes; the rest is escaped by the writer.
QString xmlText(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += text.at(++i);
            continue;
        }
        const char16_t unit = c.unicode();
        if (unit == 0x9 || unit == 0xA || unit == 0xD || (unit >= 0x20 && unit <= 0xD7FF)
            || (unit >= 0xE000 && unit <= 0xFFFD))
            kept += c;
    }
    return kept;
}

void csvField(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains('"') && !utf8.contains(',') && !utf8.contains('\r') && !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    out += '"';
    out += QByteArray(utf8).replace("\"", "\"\"");
    out += '"';
}

void csvLine(QByteArray &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        csvField(out, fields.at(i));
    }
    out += "\r\n";
}

} // namespace

QString nameOf(Graphic graphic)
{
    return QString::fromUtf16(FeedNames[static_cast<int>(graphic)]);
}

std::optional<Graphic> graphicNamed(QStringView name)
{
    for (Graphic graphic : OnAirModel::Graphics) {
        if (name == QStringView(FeedNames[static_cast<int>(graphic)]))
            return graphic;
    }
    return std::nullopt;
}

std::optional<Format> formatNamed(QStringView extension)
{
    if (extension == u"json")
        return Format::Json;
    if (extension == u"xml")
        return Format::Xml;
    if (extension == u"csv")
        return Format::Csv;
    return std::nullopt;
}

QByteArray mimeType(Format format)
{
    switch (format) {
    case Format::Json: return "application/json";
    case Format::Xml: return "application/xml; charset=utf-8";
    case Format::Csv: break;
    }
    return "text/csv; charset=utf-8; header=present";
}

QStringList columns(Graphic graphic)
{
    // The same whatever the content: named once for every table made after.
    static const std::array<QStringList, OnAirModel::GraphicCount> named = [] {
        std::array<QStringList, OnAirModel::GraphicCount> all;
        for (Graphic each : OnAirModel::Graphics) {
            if (each == Graphic::Dive) {
                all[std::size_t(each)] = diveRow({}, false, true).columns;
                continue;
            }
            Row row(true);
            listRow(row, each, ListContent(each, {}), {}, 0, 1, false);
            all[std::size_t(each)] = row.columns;
        }
        return all;
    }();
    return named[std::size_t(graphic)];
}

Table table(const OnAirModel &model, Graphic graphic, bool currentPage)
{
    Table table{nameOf(graphic), columns(graphic), {}};
    const OnAirModel::Shown shown = model.shown(graphic);
    if (shown.content->json.isEmpty())
        return table;
    const QJsonObject content = QJsonDocument::fromJson(shown.content->json).object();
    if (graphic == Graphic::Dive) {
        table.rows.append(diveRow(content, shown.onAir).values);
        return table;
    }
    const ListContent list(graphic, content);
    const QJsonArray rows = content.value("rows"_L1).toArray();
    table.rows.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto number = qint32(i + 1);
        if (currentPage && OnAirModel::pages(graphic)
            && (number < shown.pageFirst || number >= shown.pageFirst + OnAirModel::PageRows))
            continue;
        Row row;
        listRow(row, graphic, list, rows.at(i).toArray(), number, shown.pageFirst, shown.onAir);
        table.rows.append(std::move(row.values));
    }
    return table;
}

QByteArray write(const Table &table, Format format)
{
    QByteArray out;
    switch (format) {
    case Format::Json: {
        JsonWriter json;
        json.beginArray();
        for (const QStringList &row : table.rows) {
            json.beginObject();
            for (qsizetype i = 0; i < table.columns.size(); ++i)
                json.key(table.columns.at(i)).string(row.value(i));
            json.endObject();
        }
        json.endArray();
        return json.take();
    }
    case Format::Xml: {
        QXmlStreamWriter xml(&out);
        xml.writeStartDocument();
        xml.writeStartElement(table.name);
        for (const QStringList &row : table.rows) {
            xml.writeStartElement(u"row"_s);
            for (qsizetype i = 0; i < table.columns.size(); ++i) {
                xml.writeStartElement(table.columns.at(i));
                // A reader turns a bare CR into a line feed: as a reference it stays.
                const QStringList pieces = xmlText(row.value(i)).split(u'\r');
                for (qsizetype p = 0; p < pieces.size(); ++p) {
                    if (p > 0)
                        xml.writeEntityReference(u"#13"_s);
                    xml.writeCharacters(pieces.at(p));
                }
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
        return out;
    }
    case Format::Csv:
        csvLine(out, table.columns);
        for (const QStringList &row : table.rows)
            csvLine(out, row);
        return out;
    }
    return out;
}

} // namespace FlatFeed
