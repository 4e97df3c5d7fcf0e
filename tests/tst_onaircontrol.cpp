// What is on air, controlled over HTTP and read by title tools: the control
// API refuses whatever lacks the token or comes from another site's page and
// changes nothing then; with the token each action reaches the API's
// answer, the state document and a page's WebSocket, and is logged with who
// sent it; the control page is served only with the token; the flat feeds
// parse as JSON, XML and CSV with the record's values, whole whatever the
// names hold, and are described by their schema.
#include "support/OverlayPagesFixture.h"
#include "support/LogCapture.h"
#include "support/PageHttp.h"

#include "update/OnAirModel.h"
#include "web/FlatFeed.h"
#include "web/JsonWriter.h"
#include "web/OverlayServer.h"
#include "web/WebSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;
using PageHttp::Headers;
using PageHttp::Reply;
using Graphic = OnAirModel::Graphic;

namespace {

// Names a title tool must get back exactly as the host sent them.
const QString Quoted = u"Nora \"Ní\" Fauxley, Jr."_s;
const QString Farsi = u"سارا رضایی"_s;
const QString Team = u"Club \"Delfín\", Oslo"_s;

// A page's WebSocket, keeping every state it gets.
class Page : public QObject
{
public:
    explicit Page(quint16 port)
    {
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { messages << text; });
        m_socket.open(QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(port)));
    }
    bool waitForMessages(int count) { return QTest::qWaitFor([&] { return messages.size() >= count; }, 5000); }
    QJsonObject last() const { return QJsonDocument::fromJson(messages.last().toUtf8()).object(); }
    QStringList messages;

private:
    QWebSocket m_socket;
};

QJsonObject graphicIn(const QJsonObject &onAir, const QString &name)
{
    return onAir.value(u"graphics"_s).toObject().value(name).toObject();
}

// A strict reading by Python's own csv module: the rows as JSON.
QJsonArray csvRows(const QByteArray &csv, QString &problem)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(u"feed.csv"_s));
    if (!file.open(QIODevice::WriteOnly)) {
        problem = u"no temporary file"_s;
        return {};
    }
    file.write(csv);
    file.close();
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s, u"import csv, json, sys\n"
                                         "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
                                         "    rows = list(csv.reader(f, strict=True))\n"
                                         "json.dump(rows, sys.stdout)\n"_s,
                                 file.fileName()});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        problem = QString::fromUtf8(python.readAllStandardError()).right(800);
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Each row as column -> value, by the format's own standard reader.
QList<QMap<QString, QString>> parsed(FlatFeed::Format format, const QByteArray &body, QString &problem)
{
    QList<QMap<QString, QString>> rows;
    switch (format) {
    case FlatFeed::Format::Json: {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            problem = u"not a JSON array: "_s + error.errorString();
            return {};
        }
        for (const QJsonValue &row : document.array()) {
            QMap<QString, QString> values;
            const QJsonObject object = row.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (!it.value().isString())
                    problem = u"a value that is not text: "_s + it.key();
                values.insert(it.key(), it.value().toString());
            }
            rows.append(values);
        }
        return rows;
    }
    case FlatFeed::Format::Xml: {
        QXmlStreamReader xml(body);
        int depth = 0;
        QString column;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                ++depth;
                if (depth == 2)
                    rows.append(QMap<QString, QString>());
                if (depth == 3) {
                    column = xml.name().toString();
                    rows.last().insert(column, xml.readElementText());
                    --depth;
                }
            } else if (xml.isEndElement()) {
                --depth;
            }
        }
        if (xml.hasError())
            problem = u"not XML: "_s + xml.errorString();
        return rows;
    }
    case FlatFeed::Format::Csv: {
        const QJsonArray lines = csvRows(body, problem);
        if (lines.isEmpty()) {
            problem += u" no header"_s;
            return {};
        }
        const QJsonArray header = lines.first().toArray();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QJsonArray line = lines.at(i).toArray();
            if (line.size() != header.size())
                problem = u"a row of %1 fields under a header of %2"_s.arg(line.size()).arg(header.size());
            QMap<QString, QString> values;
            for (qsizetype c = 0; c < header.size(); ++c)
                values.insert(header.at(c).toString(), line.at(c).toString());
            rows.append(values);
        }
        return rows;
    }
    }
    return rows;
}

QByteArray extension(FlatFeed::Format format)
{
    switch (format) {
    case FlatFeed::Format::Json: return "json";
    case FlatFeed::Format::Xml: return "xml";
    case FlatFeed::Format::Csv: break;
    }
    return "csv";
}

} // namespace

class tst_OnAirControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedControlChangesNothing_data();
    void refusedControlChangesNothing();
    void eachActionReachesTheApiTheStateAndAPage_data();
    void eachActionReachesTheApiTheStateAndAPage();
    void aServerWithoutATokenTakesNoControl();
    void theControlPageIsServedOnlyWithTheToken();
    void theFeedsCarryTheRecordsValues_data();
    void theFeedsCarryTheRecordsValues();
    void namesComeThroughWhole_data();
    void namesComeThroughWhole();
    void theFeedsAreOpenButByOurNamesOnly();
    void theFeedsAreDescribedByTheirSchema();

private:
    quint16 port() const { return m_server->port(); }
    QByteArray token() const { return m_token.toUtf8(); }
    void import(const RecordBuilder &record);
    // A ranked list of 20, then a dive record with its names.
    void importRecords();
    Reply post(const QByteArray &path, const Headers &headers, const QByteArray &body = {})
    {
        return PageHttp::send(port(), "POST", path, headers, body);
    }

    std::unique_ptr<OverlayPagesFixture> m_f;
    std::unique_ptr<OverlayServer> m_server;
    QString m_token;
};

void tst_OnAirControl::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
    m_token = WebSettings::newToken();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    m_server->setAccess(QHostAddress::LocalHost, m_token);
    QVERIFY(m_server->start());
    QVERIFY(!m_server->needsToken());
    // The operator follows every list.
    m_f->dm().setShowStartList(true);
    m_f->dm().setShowJudgePanel(true);
}

void tst_OnAirControl::cleanup()
{
    m_server.reset();
    QVERIFY2(m_f->data().reports().isEmpty(), qPrintable(m_f->data().reports().value(0).text));
    m_f.reset();
}

void tst_OnAirControl::import(const RecordBuilder &record)
{
    m_f->import(record);
    // The graphics' content is made once the display step is done, as between two records.
    QCoreApplication::sendPostedEvents();
}

void tst_OnAirControl::importRecords()
{
    import(OverlayPagesFixture::listRecord(2, 20, 1));
    RecordBuilder dive = OverlayPagesFixture::listRecord(1, 20, 1);
    dive.set(u"DiverA"_s, Quoted)
        .set(u"TeamA"_s, Team)
        .set(u"TeamCodeA"_s, u"NOR"_s)
        .set(u"DiveNo"_s, u"105B"_s)
        .set(u"Position"_s, u"B"_s)
        .set(u"Board"_s, u"3"_s)
        .set(u"Tariff"_s, u"2.4"_s)
        .set(u"J1"_s, u"7.5"_s)
        .set(u"J2"_s, u"8.0"_s)
        .set(u"J3"_s, u"7.0"_s)
        .set(u"Points"_s, u"54.00"_s)
        .set(u"CumPoints"_s, u"210.35"_s)
        .set(u"Place"_s, u"2"_s)
        .set(u"ERound"_s, u"3"_s)
        .set(u"NoOfRounds"_s, u"5"_s)
        .set(u"EStart"_s, u"4"_s)
        .set(u"NoOfDivers"_s, u"20"_s)
        .set(u"Penalty"_s, u"2"_s)
        .set(u"MeetTitle"_s, Farsi)
        .set(u"DiveDescription"_s, u"Forward 2½ somersaults, pike"_s);
    import(dive);
}

void tst_OnAirControl::refusedControlChangesNothing_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // a part of the answer's error text
    const QByteArray take = "/api/graphics/dive/clear";
    const Headers none;
    const Headers withToken{{"X-Quorvane-Token", "%TOKEN%"}};
    QTest::newRow("no token") << take << none << QByteArray() << 403 << u"token is missing"_s;
    QTest::newRow("a wrong token") << take << Headers{{"X-Quorvane-Token", "0123456789abcdef0123456789abcdef"}}
                                   << QByteArray() << 403 << u"token is wrong"_s;
    QTest::newRow("a wrong token in the address") << take + "?token=0123456789abcdef0123456789abcdef" << none
                                                  << QByteArray() << 403 << u"token is wrong"_s;
    QTest::newRow("the token but its last digit") << take << Headers{{"X-Quorvane-Token", "%SHORT%"}} << QByteArray()
                                                  << 403 << u"token is wrong"_s;
    QTest::newRow("the token as a cookie only") << take << Headers{{"Cookie", "quorvane_token=%TOKEN%"}}
                                                << QByteArray() << 403 << u"token is missing"_s;
    QTest::newRow("another site's page, with the token") << take
                                                         << Headers{{"X-Quorvane-Token", "%TOKEN%"},
                                                                    {"Origin", "http://evil.example"}}
                                                         << QByteArray() << 403 << u"another site"_s;
    QTest::newRow("another port of this machine") << take
                                                  << Headers{{"X-Quorvane-Token", "%TOKEN%"},
                                                             {"Origin", "http://127.0.0.1:8080"}}
                                                  << QByteArray() << 403 << u"another site"_s;
    QTest::newRow("a file or a sandbox (Origin null)") << take + "?token=%TOKEN%" << Headers{{"Origin", "null"}}
                                                       << QByteArray() << 403 << u"another site"_s;
    // What a form on another site can send: no custom header, the token
    // only if it knew it, a type of its own.
    QTest::newRow("another site's form, text/plain") << take
                                                     << Headers{{"Origin", "http://evil.example"},
                                                                {"Content-Type", "text/plain"}}
                                                     << "{\"x\":1}="_ba << 403 << u"another site"_s;
    QTest::newRow("a text/plain form with the token") << take + "?token=%TOKEN%"
                                                      << Headers{{"Content-Type", "text/plain;charset=UTF-8"}}
                                                      << "a=b"_ba << 415 << u"JSON"_s;
    QTest::newRow("an empty text/plain form with the token") << take + "?token=%TOKEN%"
                                                             << Headers{{"Content-Type", "text/plain"}, {"Content-Length", "0"}}
                                                             << QByteArray() << 415 << u"JSON"_s;
    QTest::newRow("an urlencoded form") << take << Headers{{"X-Quorvane-Token", "%TOKEN%"},
                                                           {"Content-Type", "application/x-www-form-urlencoded"}}
                                        << "a=b"_ba << 415 << u"JSON"_s;
    QTest::newRow("a multipart form") << take << Headers{{"X-Quorvane-Token", "%TOKEN%"},
                                                         {"Content-Type", "multipart/form-data; boundary=x"}}
                                      << "--x--"_ba << 415 << u"JSON"_s;
    QTest::newRow("JSON that is not") << take << Headers{{"X-Quorvane-Token", "%TOKEN%"},
                                                         {"Content-Type", "application/json"}}
                                      << "{take"_ba << 400 << u"JSON"_s;
    QTest::newRow("a body without a type") << take << withToken << "{}"_ba << 400 << u"JSON"_s;
    QTest::newRow("a GET of a control address") << take + "?token=%TOKEN%" << Headers{{"Method", "GET"}} << QByteArray()
                                                << 405 << u"POST"_s;
    QTest::newRow("no such graphic") << "/api/graphics/weather/take"_ba << withToken << QByteArray() << 404
                                     << u"dive, rank, start, judges, leaderboard"_s;
    QTest::newRow("no such action") << "/api/graphics/dive/explode"_ba << withToken << QByteArray() << 404
                                    << u"take, clear, auto, hold"_s;
    QTest::newRow("the dive card has no pages") << "/api/graphics/dive/next"_ba << withToken << QByteArray() << 404
                                                << u"takes no action \"next\""_s;
    QTest::newRow("all graphics take only clear") << "/api/graphics/all/take"_ba << withToken << QByteArray() << 404
                                                  << u"only clear"_s;
    QTest::newRow("a step too many") << "/api/graphics/dive/take/now"_ba << withToken << QByteArray() << 404
                                     << u"/api/graphics/<graphic>/<action>"_s;
    // A site whose name was made to point here: refused before any control.
    QTest::newRow("another site's name") << take
                                         << Headers{{"X-Quorvane-Token", "%TOKEN%"}, {"Host", "evil.example:%PORT%"},
                                                    {"Origin", "http://evil.example:%PORT%"}}
                                         << QByteArray() << 403 << QString();
}

void tst_OnAirControl::refusedControlChangesNothing()
{
    QFETCH(QByteArray, path);
    QFETCH(Headers, headers);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    importRecords();
    Page page(port());
    QVERIFY(page.waitForMessages(1));
    OnAirModel &model = m_f->dm().onAir();
    const QByteArray before = model.toJson();
    const QByteArray document = m_server->document();
    QVERIFY(model.onAir(Graphic::Dive));

    path.replace("%TOKEN%", token());
    QByteArray method = "POST";
    for (auto &[name, value] : headers) {
        value.replace("%TOKEN%", token()).replace("%SHORT%", token().chopped(1));
        value.replace("%PORT%", QByteArray::number(port()));
        if (name == "Method")
            method = value;
    }
    headers.removeIf([](const auto &header) { return header.first == "Method"; });
    QSignalSpy changes(&model, &OnAirModel::changed);
    LogCapture log;
    const Reply reply = PageHttp::send(port(), method, path, headers, body);
    QCOMPARE(reply.status, status);
    if (!error.isEmpty()) {
        QCOMPARE(reply.headers.value("content-type"), "application/json"_ba);
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(answer.value(u"ok"_s), QJsonValue(false));
        QVERIFY2(answer.value(u"error"_s).toString().contains(error), reply.body.constData());
        // What a browser's page may read of it: nothing.
        QVERIFY(!reply.headers.contains("access-control-allow-origin"));
    }
    // Nothing changed: the model, the document, the pages.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(model.toJson(), before);
    QCOMPARE(m_server->document(), document);
    QTest::qWait(50);
    QCOMPARE(page.messages.size(), 1);
    // A refusal is logged, the token never.
    QVERIFY(!log.text().contains(m_token));
    QVERIFY(!log.text().contains(u"quorvane.onair"_s));
    if (status == 403 && !error.isEmpty())
        QVERIFY2(log.text().contains(u"control refused"_s) && log.text().contains(u"127.0.0.1"_s), qPrintable(log.text()));
}

void tst_OnAirControl::eachActionReachesTheApiTheStateAndAPage_data()
{
    QTest::addColumn<QByteArrayList>("before"); // actions done first, "graphic/action"
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<bool>("inAddress");        // the token as ?token= rather than the header
    QTest::addColumn<bool>("ourPage");          // with the control page's own Origin
    QTest::addColumn<QString>("graphic");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("onAir");
    QTest::addColumn<int>("pageFirst");
    const QByteArrayList none;
    QTest::newRow("take the dive card") << none << "dive/take"_ba << false << false << u"dive"_s << u"taken"_s << true << 1;
    QTest::newRow("clear it, token in the address") << none << "dive/clear"_ba << true << false << u"dive"_s
                                                     << u"cleared"_s << false << 1;
    QTest::newRow("from the control page") << none << "dive/clear"_ba << false << true << u"dive"_s << u"cleared"_s
                                           << false << 1;
    QTest::newRow("hold it on air") << none << "dive/hold"_ba << false << false << u"dive"_s << u"held"_s << true << 1;
    QTest::newRow("hold it cleared") << QByteArrayList{"dive/clear"} << "dive/hold"_ba << false << false << u"dive"_s
                                     << u"held"_s << false << 1;
    QTest::newRow("back to auto") << QByteArrayList{"dive/clear"} << "dive/auto"_ba << false << false << u"dive"_s
                                  << u"auto"_s << true << 1;
    QTest::newRow("take the rank list") << none << "rank/take"_ba << false << false << u"rank"_s << u"taken"_s << true << 1;
    QTest::newRow("its next page") << none << "rank/next"_ba << false << false << u"rank"_s << u"auto"_s << true << 17;
    QTest::newRow("next after the last wraps") << QByteArrayList{"rank/next"} << "rank/next"_ba << true << false
                                               << u"rank"_s << u"auto"_s << true << 1;
    QTest::newRow("first") << QByteArrayList{"rank/next"} << "rank/first"_ba << false << true << u"rank"_s << u"auto"_s
                           << true << 1;
    QTest::newRow("take the start list") << none << "start/take"_ba << false << false << u"start"_s << u"taken"_s
                                         << true << 1;
    QTest::newRow("page the start list") << none << "start/next"_ba << false << false << u"start"_s << u"auto"_s
                                         << true << 17;
    QTest::newRow("take the judging panel") << none << "judges/take"_ba << false << false << u"judges"_s << u"taken"_s
                                            << true << 1;
    QTest::newRow("take the leaderboard") << none << "leaderboard/take"_ba << false << false << u"leaderboard"_s
                                          << u"taken"_s << true << 1;
    QTest::newRow("clear all") << QByteArrayList{"rank/take", "leaderboard/take"} << "all/clear"_ba << false << false
                               << QString() << u"cleared"_s << false << 1;
}

void tst_OnAirControl::eachActionReachesTheApiTheStateAndAPage()
{
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, action);
    QFETCH(bool, inAddress);
    QFETCH(bool, ourPage);
    QFETCH(QString, graphic);
    QFETCH(QString, mode);
    QFETCH(bool, onAir);
    QFETCH(int, pageFirst);
    importRecords();
    const Headers withToken{{"X-Quorvane-Token", token()}};
    for (const QByteArray &earlier : before)
        QCOMPARE(post("/api/graphics/" + earlier, withToken).status, 200);
    Page page(port());
    QVERIFY(page.waitForMessages(1));

    Headers headers;
    if (!inAddress)
        headers.append({"X-Quorvane-Token"_ba, token()});
    if (ourPage)
        headers.append({"Origin"_ba, "http://127.0.0.1:" + QByteArray::number(port())});
    // The Stream Deck's HTTP action may send an empty JSON body.
    const QByteArray body = ourPage ? QByteArray() : "{}";
    if (!body.isEmpty())
        headers.append({"Content-Type"_ba, "application/json"_ba});
    LogCapture log;
    const Reply reply = post("/api/graphics/" + action + (inAddress ? "?token=" + token() : QByteArray()), headers, body);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), "application/json"_ba);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(answer.value(u"ok"_s), QJsonValue(true));

    const QStringList names = graphic.isEmpty() ? QStringList{u"dive"_s, u"rank"_s, u"start"_s, u"judges"_s, u"leaderboard"_s}
                                                : QStringList{graphic};
    const auto check = [&](const QJsonObject &document, const char *where) {
        for (const QString &name : names) {
            const QJsonObject shown = graphicIn(document, name);
            QVERIFY2(shown.value(u"mode"_s).toString() == mode, where);
            QVERIFY2(shown.value(u"onAir"_s).toBool() == onAir, where);
            if (OnAirModel::pages(*OnAirModel::graphicNamed(name)))
                QVERIFY2(shown.value(u"page"_s).toObject().value(u"first"_s).toInt() == pageFirst, where);
        }
    };
    check(answer.value(u"onAir"_s).toObject(), "the answer");
    const Reply api = PageHttp::get(port(), "/api/graphics");
    QCOMPARE(api.status, 200);
    QCOMPARE(api.headers.value("access-control-allow-origin"), "*"_ba);
    QCOMPARE(api.body, m_f->dm().onAir().toJson());
    check(QJsonDocument::fromJson(api.body).object(), "GET /api/graphics");
    const QJsonObject state = QJsonDocument::fromJson(PageHttp::get(port(), "/state.json").body).object();
    check(state.value(u"onAir"_s).toObject(), "/state.json");
    QCOMPARE(QJsonDocument(state.value(u"onAir"_s).toObject()).toJson(),
             QJsonDocument::fromJson(api.body).toJson());
    QVERIFY(page.waitForMessages(2));
    check(page.last().value(u"onAir"_s).toObject(), "the page's WebSocket");

    // Who did it, by the model's own line, and what the API knew.
    const QString source = (ourPage ? u"control page 127.0.0.1"_s : u"api 127.0.0.1"_s);
    QVERIFY2(log.text().contains(u"quorvane.onair: "_s + source), qPrintable(log.text()));
    QVERIFY2(log.text().contains(u"quorvane.web: control: POST /api/graphics/"_s + QString::fromLatin1(action)),
             qPrintable(log.text()));
    QVERIFY(!log.text().contains(m_token));
}

void tst_OnAirControl::aServerWithoutATokenTakesNoControl()
{
    // No token was set: nothing is a secret, so nobody controls.
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    QVERIFY(m_server->start());
    importRecords();
    const QByteArray before = m_f->dm().onAir().toJson();
    for (const Headers &headers : {Headers{}, Headers{{"X-Quorvane-Token", ""}}}) {
        const Reply reply = post("/api/graphics/all/clear?token=", headers);
        QCOMPARE(reply.status, 403);
        QVERIFY(QJsonDocument::fromJson(reply.body).object().value(u"error"_s).toString().contains(u"no token"_s));
    }
    QCOMPARE(PageHttp::get(port(), "/control?token=").status, 403);
    QCOMPARE(m_f->dm().onAir().toJson(), before);
}

void tst_OnAirControl::theControlPageIsServedOnlyWithTheToken()
{
    // On loopback too: the index and the pages are open to every user of
    // this machine, the control page is not.
    for (const QByteArray &path : {"/control"_ba, "/control?token=0123456789abcdef0123456789abcdef"_ba}) {
        const Reply refused = PageHttp::get(port(), path);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.body.contains(token()));
        QVERIFY(refused.body.contains("Quorvane.ini"));
    }
    const Reply page = PageHttp::get(port(), "/control?token=" + token());
    QCOMPARE(page.status, 200);
    QCOMPARE(page.headers.value("content-type"), "text/html; charset=utf-8"_ba);
    QVERIFY(page.body.contains("/control.js"));
    // Nothing secret in it or its script: they take the token from the address.
    QVERIFY(!page.body.contains(token()));
    const Reply script = PageHttp::get(port(), "/control.js");
    QCOMPARE(script.status, 200);
    QVERIFY(script.body.contains("X-Quorvane-Token"));
    QCOMPARE(PageHttp::get(port(), "/control.css").status, 200);
    // It frames our broadcast pages, and is in no frame itself.
    const QByteArray policy = page.headers.value("content-security-policy");
    QVERIFY2(policy.contains("frame-src 'self';") && policy.endsWith("frame-ancestors 'none'"), policy.constData());
    QVERIFY(PageHttp::get(port(), "/broadcast/dive").headers.value("content-security-policy").endsWith("frame-ancestors 'self'"));
    QVERIFY(PageHttp::get(port(), "/dive").headers.value("content-security-policy").endsWith("frame-ancestors 'none'"));

    // The index lists it; its address with the token only for one who showed it.
    QVERIFY(PageHttp::get(port(), "/index.js").body.contains("/control"));
    const auto controlToken = [this](const QByteArray &path) {
        return QJsonDocument::fromJson(PageHttp::get(port(), path).body).object().value(u"controlToken"_s).toString();
    };
    QCOMPARE(controlToken("/addresses.json"), QString());
    QCOMPARE(controlToken("/addresses.json?token=" + token()), m_token);
    QCOMPARE(m_server->controlAddress(), u"http://127.0.0.1:%1/control?token=%2"_s.arg(port()).arg(m_token));
}

void tst_OnAirControl::theFeedsCarryTheRecordsValues_data()
{
    QTest::addColumn<FlatFeed::Format>("format");
    for (const FlatFeed::Format format : {FlatFeed::Format::Json, FlatFeed::Format::Xml, FlatFeed::Format::Csv})
        QTest::newRow(extension(format).constData()) << format;
}

void tst_OnAirControl::theFeedsCarryTheRecordsValues()
{
    QFETCH(FlatFeed::Format, format);
    importRecords();
    import(OverlayPagesFixture::listRecord(7, 3, 1).set(u"EventTitle"_s, u"Women 1m Springboard"_s));
    import(OverlayPagesFixture::listRecord(6, 18, 1));
    const QJsonObject state = QJsonDocument::fromJson(m_server->document()).object();
    const QJsonObject texts = state.value(u"onAir"_s).toObject();
    const auto feed = [&](const char *name) {
        const Reply reply = PageHttp::get(port(), "/data/"_ba + name + '.' + extension(format));
        [&] { QCOMPARE(reply.status, 200); }();
        [&] { QCOMPARE(reply.headers.value("content-type"), FlatFeed::mimeType(format)); }();
        QString problem;
        const auto rows = parsed(format, reply.body, problem);
        [&] { QVERIFY2(problem.isEmpty(), qPrintable(problem)); }();
        return rows;
    };

    // The dive card: one row, the last dive, as the card shows it.
    const auto dive = feed("dive");
    QCOMPARE(dive.size(), 1);
    const QJsonObject record = graphicIn(texts, u"dive"_s).value(u"content"_s).toObject();
    const QJsonObject shown = record.value(u"scoreBText"_s).toObject();
    QCOMPARE(dive[0].keys().size(), FlatFeed::columns(Graphic::Dive).size());
    QCOMPARE(dive[0].value(u"Diver"_s), Quoted);
    QCOMPARE(dive[0].value(u"DiverA"_s), Quoted);
    QCOMPARE(dive[0].value(u"Team"_s), Team);
    QCOMPARE(dive[0].value(u"TeamCode"_s), u"NOR"_s);
    QCOMPARE(dive[0].value(u"Kind"_s), u"individual"_s);
    QCOMPARE(dive[0].value(u"DiveNumber"_s), u"105B"_s);
    QCOMPARE(dive[0].value(u"Board"_s), u"3"_s);
    QCOMPARE(dive[0].value(u"BoardUnit"_s), u"m"_s);
    QCOMPARE(dive[0].value(u"Description"_s), u"Forward 2½ somersaults, pike"_s);
    QCOMPARE(dive[0].value(u"Meet"_s), Farsi);
    QCOMPARE(dive[0].value(u"RoundOfRounds"_s), u"3/5"_s);
    QCOMPARE(dive[0].value(u"StartOfStarters"_s), u"4/20"_s);
    QCOMPARE(dive[0].value(u"Penalty"_s), u"2"_s);
    QCOMPARE(dive[0].value(u"PenaltyText"_s), record.value(u"banner"_s).toObject().value(u"text"_s).toString());
    QVERIFY(!dive[0].value(u"PenaltyText"_s).isEmpty());
    QCOMPARE(dive[0].value(u"ScoreLabel"_s), record.value(u"texts"_s).toObject().value(u"lblScore"_s).toString());
    // Numbers as the windows show them, with the operator's decimal separator.
    for (const auto &[column, field] : {std::pair{u"Difficulty"_s, u"Tariff"_s}, {u"Award1"_s, u"J1"_s},
                                        {u"Award3"_s, u"J3"_s}, {u"Points"_s, u"Points"_s},
                                        {u"Total"_s, u"CumPoints"_s}, {u"Place"_s, u"Place"_s}}) {
        QVERIFY(!dive[0].value(column).isEmpty());
        QCOMPARE(dive[0].value(column), shown.value(field).toString());
    }
    // A list record keeps the card's content, now off air in auto.
    QCOMPARE(dive[0].value(u"OnAir"_s), u"false"_s);

    // The lists: every row in the window's order, with its page.
    const auto rank = feed("rank");
    QCOMPARE(rank.size(), 20);
    const QJsonArray rankRows = graphicIn(texts, u"rank"_s).value(u"content"_s).toObject().value(u"rows"_s).toArray();
    for (qsizetype i = 0; i < rank.size(); ++i) {
        QCOMPARE(rank[i].value(u"Row"_s), QString::number(i + 1));
        QCOMPARE(rank[i].value(u"Place"_s), rankRows.at(i).toArray().at(0).toString());
        QCOMPARE(rank[i].value(u"Score"_s), rankRows.at(i).toArray().at(1).toString());
        QCOMPARE(rank[i].value(u"Name"_s), rankRows.at(i).toArray().at(2).toString());
        QCOMPARE(rank[i].value(u"TeamCode"_s), rankRows.at(i).toArray().at(3).toString());
        QCOMPARE(rank[i].value(u"Page"_s), i < 16 ? u"1"_s : u"2"_s);
        QCOMPARE(rank[i].value(u"Event"_s), u"Women 1m"_s);
    }
    QCOMPARE(rank[0].value(u"Name"_s), u"Diver 20"_s); // the best score first
    const auto start = feed("start");
    QCOMPARE(start.size(), 18);
    QCOMPARE(start[0].value(u"StartNumber"_s), u"1"_s);
    QCOMPARE(start[0].value(u"Name"_s), u"Diver 01"_s);
    QCOMPARE(start[17].value(u"TeamCode"_s), u"C18"_s);
    QCOMPARE(start[0].value(u"OnAir"_s), u"true"_s);
    const auto judges = feed("judges");
    QCOMPARE(judges.size(), 3);
    QCOMPARE(judges[0].value(u"Code"_s), u"C1"_s);
    QCOMPARE(judges[0].value(u"Event"_s), u"Women 1m Springboard"_s);
    const auto leaders = feed("leaders");
    QCOMPARE(leaders.size(), 16);
    QCOMPARE(leaders[0].value(u"Name"_s), u"Diver 20"_s);
    QVERIFY(!leaders[0].contains(u"Page"_s));

    // The page the graphic shows, after `next`.
    QVERIFY(m_f->dm().onAir().apply(Graphic::Rank, OnAirModel::Action::Next, u"test"_s));
    const Reply page = PageHttp::get(port(), "/data/rank." + extension(format) + "?page=current");
    QString problem;
    const auto second = parsed(format, page.body, problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(second.size(), 4);
    QCOMPARE(second[0].value(u"Row"_s), u"17"_s);
    QCOMPARE(second[0].value(u"OnPage"_s), u"true"_s);
    QCOMPARE(feed("rank")[0].value(u"OnPage"_s), u"false"_s);
}

void tst_OnAirControl::namesComeThroughWhole_data()
{
    QTest::addColumn<FlatFeed::Format>("format");
    for (const FlatFeed::Format format : {FlatFeed::Format::Json, FlatFeed::Format::Xml, FlatFeed::Format::Csv})
        QTest::newRow(extension(format).constData()) << format;
}

void tst_OnAirControl::namesComeThroughWhole()
{
    QFETCH(FlatFeed::Format, format);
    // No record can carry a line break: the content comes to the model as
    // the content feed would offer it.
    const QStringList names{Quoted, Farsi, u"two\nlines"_s, u"a\r\nWindows break, \"too\""_s, u"<b>&amp;</b>"_s,
                            u"  spaced  "_s, u"trailing \""_s, u"emoji 🏊"_s, QString()};
    JsonWriter json;
    json.beginObject().key(u"title").string(u"Ranking"_s).key(u"eventTitle").string(Farsi + u", 1 m"_s);
    json.key(u"round").number(2).key(u"entryCount").number(names.size()).key(u"columns").beginArray();
    for (const char *column : {"Place", "Score", "Name", "TCode"})
        json.string(QString::fromLatin1(column));
    json.endArray().key(u"rows").beginArray();
    for (qsizetype i = 0; i < names.size(); ++i)
        json.beginArray().string(QString::number(i + 1)).string(u"1,5"_s).string(names[i]).string(Team).endArray();
    json.endArray().endObject();
    m_f->dm().onAir().offer(Graphic::Rank, {json.take(), true, qint32(names.size()), u"2\n"_s + Farsi});

    const Reply reply = PageHttp::get(port(), "/data/rank." + extension(format));
    QCOMPARE(reply.status, 200);
    QString problem;
    const auto rows = parsed(format, reply.body, problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(rows.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        QCOMPARE(rows[i].value(u"Name"_s), names[i]);
        QCOMPARE(rows[i].value(u"TeamCode"_s), Team);
        QCOMPARE(rows[i].value(u"Score"_s), u"1,5"_s);
        QCOMPARE(rows[i].value(u"Event"_s), Farsi + u", 1 m"_s);
    }
}

void tst_OnAirControl::theFeedsAreOpenButByOurNamesOnly()
{
    importRecords();
    const QByteArray otherSite = "attacker.example:" + QByteArray::number(port());
    for (const QByteArray &path : {"/data/dive.json"_ba, "/data/rank.xml"_ba, "/data/leaders.csv"_ba}) {
        const Reply reply = PageHttp::get(port(), path);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.headers.value("access-control-allow-origin"), "*"_ba);
        QCOMPARE(reply.headers.value("x-content-type-options"), "nosniff"_ba);
        QCOMPARE(PageHttp::get(port(), path, otherSite).status, 403);
        QCOMPARE(PageHttp::send(port(), "POST", path, {{"X-Quorvane-Token", token()}}).status, 405);
    }
    QCOMPARE(PageHttp::get(port(), "/data/weather.json").status, 404);
    QCOMPARE(PageHttp::get(port(), "/data/dive.txt").status, 404);
    QCOMPARE(PageHttp::get(port(), "/data/leaderboard.json").status, 404);

    // Off loopback, with the token as every page.
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    m_server->setAccess(QHostAddress::AnyIPv4, m_token);
    QVERIFY(m_server->start());
    QCOMPARE(PageHttp::get(port(), "/data/dive.json").status, 403);
    QCOMPARE(PageHttp::get(port(), "/api/graphics").status, 403);
    QCOMPARE(PageHttp::get(port(), "/data/dive.json?token=" + token()).status, 200);
    // A page's cookie opens the pages, never control.
    QCOMPARE(PageHttp::send(port(), "POST", "/api/graphics/dive/take", {{"Cookie", "quorvane_token=" + token()}}).status,
             403);
    QCOMPARE(PageHttp::send(port(), "POST", "/api/graphics/dive/take", {{"X-Quorvane-Token", token()}}).status, 200);
    QVERIFY(m_f->dm().onAir().mode(Graphic::Dive) == OnAirModel::Mode::Taken);
}

void tst_OnAirControl::theFeedsAreDescribedByTheirSchema()
{
    importRecords();
    import(OverlayPagesFixture::listRecord(7, 3, 1));
    const Reply schema = PageHttp::get(port(), "/data.schema.json");
    QCOMPARE(schema.status, 200);
    QCOMPARE(schema.headers.value("content-type"), "application/schema+json"_ba);
    const QJsonObject defs = QJsonDocument::fromJson(schema.body).object().value(u"$defs"_s).toObject();
    QTemporaryDir folder;
    QStringList files{folder.filePath(u"schema.json"_s)};
    QFile schemaFile(files.first());
    QVERIFY(schemaFile.open(QIODevice::WriteOnly));
    schemaFile.write(schema.body);
    schemaFile.close();
    for (const Graphic graphic : OnAirModel::Graphics) {
        const QString name = FlatFeed::nameOf(graphic);
        // Every column, in order, and nothing else.
        const QJsonObject items = defs.value(name).toObject().value(u"items"_s).toObject();
        QStringList required;
        for (const QJsonValue &column : items.value(u"required"_s).toArray())
            required.append(column.toString());
        QCOMPARE(required, FlatFeed::columns(graphic));
        QCOMPARE(items.value(u"properties"_s).toObject().size(), required.size());
        QFile feed(folder.filePath(name + u".json"_s));
        QVERIFY(feed.open(QIODevice::WriteOnly));
        feed.write(PageHttp::get(port(), "/data/" + name.toLatin1() + ".json").body);
        feed.close();
        files.append(feed.fileName());
    }
    // Each feed as served, checked by a validator of its own.
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(u"python3"_s, QStringList{u"-c"_s, u"import json, sys, jsonschema\n"
                                                    "schema = json.load(open(sys.argv[1]))\n"
                                                    "jsonschema.Draft202012Validator.check_schema(schema)\n"
                                                    "for path in sys.argv[2:]:\n"
                                                    "    name = path.rsplit('/', 1)[1][:-5]\n"
                                                    "    rows = json.load(open(path))\n"
                                                    "    assert rows, name\n"
                                                    "    jsonschema.validate(rows, {'$ref': '#/$defs/' + name, "
                                                    "'$defs': schema['$defs']})\n"_s}
                                   + files);
    QVERIFY(python.waitForFinished(30000));
    QVERIFY2(python.exitCode() == 0, python.readAll().right(800).constData());
}

QTEST_MAIN(tst_OnAirControl)
#include "tst_onaircontrol.moc"
