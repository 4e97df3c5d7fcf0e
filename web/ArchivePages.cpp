#include "web/ArchivePages.h"

#include "archive/ArchiveReader.h"
#include "console/LanguageDispatcher.h"
#include "core/AppError.h"
#include "core/LogCategories.h"
#include "update/RecordValues.h"
#include "update/UpdateFileText.h"
#include "update/UpdateRecord.h"
#include "update/UpdateState.h"
#include "web/JsonWriter.h"
#include "web/PageContext.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 MinuteMs = 60 * 1000;
// The round the host gives the final results.
constexpr qint32 FinalRound = 103;

PageResponse refused(int status, const QByteArray &why)
{
    PageResponse response;
    response.status = status;
    response.type = "text/plain; charset=utf-8";
    response.body = why + '\n';
    return response;
}

PageResponse data(const QByteArray &type, QByteArray body)
{
    PageResponse response;
    response.type = type;
    response.body = std::move(body);
    // Read-only, as the other feeds: any page or tool may read it.
    response.headers.append({"Access-Control-Allow-Origin"_ba, QByteArray("*")});
    return response;
}

void csvField(QByteArray &out, const QString &field)
{
    const bool quoted = field.contains(u',') || field.contains(u'"') || field.contains(u'\r') || field.contains(u'\n');
    out += quoted ? '"' + QString(field).replace(u"\""_s, u"\"\""_s).toUtf8() + '"' : field.toUtf8();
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

QString localTime(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs).toString(u"HH:mm:ss"_s);
}

QString isoTime(qint64 utcMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs);
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A day exactly as the archive names its files, and one it holds.
bool isKeptDay(const QString &folder, const QByteArray &step)
{
    static const QRegularExpression shape(u"^[0-9]{4}-[0-9]{2}-[0-9]{2}$"_s);
    const QString day = QString::fromLatin1(step);
    return shape.match(day).hasMatch() && ArchiveReader::days(folder).contains(day);
}

// An event's place in its day's list, from 1: digits only, no sign, no zeros in front.
std::optional<qsizetype> indexOf(const QByteArray &step, qsizetype count)
{
    static const QRegularExpression shape(u"^[1-9][0-9]{0,5}$"_s);
    if (!shape.match(QString::fromLatin1(step)).hasMatch())
        return std::nullopt;
    const qsizetype index = step.toLongLong();
    return index <= count ? std::optional<qsizetype>(index - 1) : std::nullopt;
}

} // namespace

ArchivePages::ArchivePages(PageContext &dm) : m_dm(dm)
{
}

QString ArchivePages::folder() const
{
    return m_dm.ArchiveDir();
}

QString ArchivePages::text(const QString &item) const
{
    return m_dm.languages().text(u"TfrmArchive"_s, item);
}

PageResponse ArchivePages::index() const
{
    const auto escaped = [](const QString &text) { return text.toHtmlEscaped().toUtf8(); };
    QByteArray html = "<!DOCTYPE html>\n<html" + QByteArray(m_dm.readingOrder() == Qt::RightToLeft ? " dir=\"rtl\"" : "")
                      + "><head><meta charset=\"utf-8\"><title>" + escaped(text(u"Caption"_s))
                      + "</title><link rel=\"stylesheet\" href=\"/index.css\"></head>\n<body>\n<h1>"
                      + escaped(text(u"Caption"_s)) + "</h1>\n";
    ArchiveReader reader(folder());
    const QStringList days = ArchiveReader::days(folder());
    if (days.isEmpty())
        html += "<p>" + escaped(text(u"lblNone"_s)) + "</p>\n";
    for (const QString &day : days) {
        html += "<h2>" + day.toUtf8() + "</h2>\n";
        QList<ArchiveReader::Event> events;
        try {
            events = reader.events(day);
        } catch (const AppError &error) {
            qCWarning(lcArchive).noquote() << error.message();
            html += "<p>" + escaped(error.message()) + "</p>\n";
            continue;
        }
        html += "<table>\n<thead><tr><th>" + escaped(text(u"lblEvent"_s)) + "</th><th>" + escaped(text(u"lblHost"_s))
                + "</th><th>" + escaped(text(u"lblFrom"_s)) + "</th><th>" + escaped(text(u"lblTo"_s)) + "</th><th>"
                + escaped(text(u"lblRecords"_s)) + "</th><th></th></tr></thead>\n<tbody>\n";
        for (qsizetype i = 0; i < events.size(); ++i) {
            const ArchiveReader::Event &event = events.at(i);
            const QByteArray base = Prefix + '/' + day.toUtf8() + '/' + QByteArray::number(i + 1) + '/';
            html += "<tr><td>" + escaped(event.title) + "</td><td>" + escaped(event.host) + "</td><td>"
                    + localTime(event.firstMs).toUtf8() + "</td><td>" + localTime(event.lastMs).toUtf8() + "</td><td>"
                    + QByteArray::number(event.records) + "</td><td><a href=\"" + base + "results.csv\">"
                    + escaped(text(u"lblResults"_s)) + "</a> <a href=\"" + base + "start.csv\">"
                    + escaped(text(u"lblStart"_s)) + "</a> <a href=\"" + base + "records.jsonl\">"
                    + escaped(text(u"lblFeed"_s)) + "</a></td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html += "</body></html>\n";
    PageResponse response;
    response.type = "text/html; charset=utf-8";
    response.body = html;
    return response;
}

PageResponse ArchivePages::below(const PageRequest &request) const
{
    // The steps as they came, still encoded: an encoded dot or separator is
    // no day, no number and no file name.
    const QList<QByteArray> steps = request.path.mid(Prefix.size() + 1).split('/');
    if (steps.size() != 3 || !isKeptDay(folder(), steps.at(0)))
        return refused(404, "No such day in the archive.");
    const QString day = QString::fromLatin1(steps.at(0));
    QList<ArchiveReader::Event> events;
    try {
        events = ArchiveReader(folder()).events(day);
    } catch (const AppError &error) {
        qCWarning(lcArchive).noquote() << error.message();
        return refused(500, error.message().toUtf8());
    }
    const std::optional<qsizetype> index = indexOf(steps.at(1), events.size());
    if (!index)
        return refused(404, "No such event on that day.");
    const ArchiveReader::Event &event = events.at(*index);
    const QByteArray &file = steps.at(2);
    try {
        if (file == "results.csv" || file == "start.csv")
            return results(day, event.title, event.host, file == "start.csv");
        if (file == "records.jsonl") {
            const QString from = request.query.queryItemValue(u"from"_s);
            bool ok = true;
            const qint64 fromMs = from.isEmpty() ? event.firstMs : from.toLongLong(&ok);
            if (!ok || fromMs < 0)
                return refused(400, "?from= takes the milliseconds a record answer names.");
            return records(day, event.title, event.host, request.path, fromMs, event.lastMs);
        }
    } catch (const AppError &error) {
        qCWarning(lcArchive).noquote() << error.message();
        return refused(500, error.message().toUtf8());
    }
    return refused(404, "An event has results.csv, start.csv and records.jsonl.");
}

PageResponse ArchivePages::results(const QString &day, const QString &event, const QString &host,
                                   bool startList) const
{
    // The last list of its kind that came; of the rank lists, the final
    // results when they came. One event's records at a time.
    const QList<ArchiveReader::Record> kept = ArchiveReader(folder()).records(day, event);
    const qint32 wanted = static_cast<qint32>(startList ? RecordMode::StartList : RecordMode::RankList);
    std::optional<UpdateRecord> chosen;
    bool final = false;
    for (const ArchiveReader::Record &record : kept) {
        if (record.mode != wanted || record.host != host)
            continue;
        const UpdateRecord parsed = UpdateRecord::fromLine(UpdateFileText(m_dm.ansiCodePage()).firstLineOf(record.bytes));
        const bool isFinal = record.round == FinalRound;
        if (!final || isFinal) {
            chosen = parsed;
            final = isFinal;
        }
    }
    if (!chosen)
        return refused(404, startList ? "No start list of that event is kept." : "No rank list of that event is kept.");
    chosen->checkComplete();
    const QVariant doNotRank = RecordValues(u"."_s).scoreB(*chosen)[static_cast<int>(ScoreBField::DoNotRank)];
    const RecordValues convert(u"."_s);
    QByteArray out;
    csvLine(out, startList ? QStringList{u"StartNumber"_s, u"Name"_s, u"TeamCode"_s}
                           : QStringList{u"Place"_s, u"Score"_s, u"Name"_s, u"TeamCode"_s, u"StartNumber"_s,
                                         u"Round"_s});
    for (qsizetype k = 0; k < chosen->entryCount(); ++k) {
        const TempResultValues entry = convert.entry(*chosen, k, !doNotRank.isNull() && doNotRank.toBool());
        const auto cell = [&entry](TempResultField field) { return entry[static_cast<int>(field)].toString(); };
        if (startList)
            csvLine(out, {cell(TempResultField::StartOrder), cell(TempResultField::Name), cell(TempResultField::TCode)});
        else
            csvLine(out, {cell(TempResultField::Place), cell(TempResultField::Score), cell(TempResultField::Name),
                          cell(TempResultField::TCode), cell(TempResultField::StartOrder),
                          cell(TempResultField::Round)});
    }
    return data("text/csv; charset=utf-8; header=present", out);
}

PageResponse ArchivePages::records(const QString &day, const QString &event, const QString &host,
                                   const QByteArray &path, qint64 fromMs, qint64 lastMs) const
{
    // A minute at a time, so what is held is bounded by the answer's size
    // and a minute's records, whatever the day holds.
    const ArchiveReader reader(folder());
    const UpdateFileText decoder(m_dm.ansiCodePage());
    QByteArray out;
    out.reserve(256 * 1024);
    qsizetype written = 0;
    qint64 at = fromMs;
    while (at <= lastMs && written < MostRecords) {
        const QList<ArchiveReader::Record> minute = reader.records(day, event, at, at + MinuteMs);
        at += MinuteMs;
        for (const ArchiveReader::Record &record : minute) {
            if (record.host != host)
                continue;
            JsonWriter line(record.bytes.size() + 256);
            line.beginObject();
            line.key(u"receivedMs").number(record.receivedMs);
            line.key(u"time").string(isoTime(record.receivedMs));
            line.key(u"host").string(record.host);
            line.key(u"mode").number(record.mode);
            line.key(u"round");
            if (record.round)
                line.number(*record.round);
            else
                line.null();
            line.key(u"text").string(decoder.decode(record.bytes));
            line.endObject();
            out += line.take() + '\n';
            ++written;
        }
    }
    PageResponse response = data("application/jsonl; charset=utf-8", out);
    if (at <= lastMs)
        response.headers.append({"Link"_ba, '<' + path + "?from=" + QByteArray::number(at) + ">; rel=\"next\""});
    return response;
}
