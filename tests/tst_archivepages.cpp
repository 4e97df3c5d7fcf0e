// /archive in this process's server: the days and events kept, in the
// operator's language; an event's final results and start list as CSV and
// its records as they came, in answers of bounded size; and every address
// that is no kept day, event or file refused, traversals included, with
// the token off loopback as every page needs it.
#include "support/ArchiveDay.h"
#include "support/OverlayPagesFixture.h"
#include "support/PageHttp.h"
#include "support/SampleReplay.h"

#include "web/ArchivePages.h"
#include "web/OverlayServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray Today = "2026-06-02";
const QByteArray Yesterday = "2026-06-01";

// The text carries no offset, so Qt reads it as local time. Expected times therefore follow the
// zone of the machine running the tests, and only the wall-clock digits are fixed.
qint64 at(const char *localTime)
{
    return QDateTime::fromString(QString::fromLatin1(localTime), Qt::ISODate).toMSecsSinceEpoch();
}

// The sample's records a host sent 40 seconds apart from ten o'clock, the
// men's synchronised event by another host.
QList<ArchiveDay::Row> sampleDay()
{
    QList<ArchiveDay::Row> rows;
    const QStringList records = SampleReplay::records();
    // The host changes at row 71 and back after row 102, which the tests rely on: rows 0 to 70 are
    // event 1 from HOST-A, and event 2 opens with row 71 from HOST-B. Shifting these bounds or the
    // 40 seconds changes the expected hosts, counts and times below.
    for (qsizetype i = 0; i < records.size(); ++i)
        rows.append(ArchiveDay::rowOf(records[i], at("2026-06-02T10:00:00") + 40'000 * i,
                                      i >= 71 && i <= 102 ? u"HOST-B"_s : u"HOST-A"_s));
    return rows;
}

// Splitting a body that ends in a newline leaves an empty last piece, which is dropped so that the
// size equals the number of records. An empty body gives an empty list. An empty line in the
// middle is kept and would show up as a wrong count.
QList<QByteArray> linesOf(const QByteArray &body)
{
    QList<QByteArray> lines = body.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and again
// for each row of a _data table. Every row thus starts with a new fixture, newly written day files
// and a newly started server.
class tst_ArchivePages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void theIndexListsDaysAndEvents();
    void anEventsListsAsCsv_data();
    void anEventsListsAsCsv();
    void theRecordsAsTheyCame();
    void aLongDayComesInBoundedAnswers();
    void refused_data();
    void refused();
    void offLoopbackOnlyWithTheToken();

private:
    quint16 port() const { return m_server->port(); }
    // Ends in a slash, so a file name can be appended directly.
    QString folder() const { return m_f->dm().DataDir() + u"Archive/"_s; }

    std::unique_ptr<OverlayPagesFixture> m_f;
    // Declared after m_f because it is built from the fixture's data and state: members are
    // destroyed in reverse order, so the server goes first.
    std::unique_ptr<OverlayServer> m_server;
};

// Lays out two day files and one stray file before the server starts. Some tests add a third day,
// 2026-06-03, while the server is already running, so their answers depend on a day being found
// without a restart.
void tst_ArchivePages::init()
{
    m_f = std::make_unique<OverlayPagesFixture>();
    QVERIFY(m_f->dm().startedUp());
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(ArchiveDay::write(folder() + QString::fromLatin1(Today) + u".sqlite"_s, sampleDay()));
    // A title that must not be taken for markup.
    RecordBuilder odd = OverlayPagesFixture::listRecord(6, 2, 1, u"Boys <b>&amp; \"Girls\""_s);
    QVERIFY(ArchiveDay::write(folder() + QString::fromLatin1(Yesterday) + u".sqlite"_s,
                              {ArchiveDay::rowOf(odd.line(), at("2026-06-01T18:30:00"), u"HOST-C"_s)}));
    // Not a day file: never listed, never served.
    QFile other(folder() + u"notes.sqlite"_s);
    // Opening for writing is enough to create the file; it stays empty.
    QVERIFY(other.open(QIODevice::WriteOnly));
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    QVERIFY(m_server->start());
}

// The server is released before the fixture it was built from.
void tst_ArchivePages::cleanup()
{
    m_server.reset();
    m_f.reset();
}

void tst_ArchivePages::theIndexListsDaysAndEvents()
{
    const PageHttp::Reply reply = PageHttp::get(port(), "/archive");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), "text/html; charset=utf-8"_ba);
    QVERIFY(reply.headers.value("content-security-policy").startsWith("default-src 'none'"));
    const QString html = QString::fromUtf8(reply.body);
    // Newest first; each event with its host and its three answers.
    QVERIFY(html.indexOf(u"<h2>2026-06-02</h2>"_s) >= 0);
    // The check before this one is needed: a missing first heading would give -1, which is less
    // than any position found, and the comparison alone would pass.
    QVERIFY(html.indexOf(u"<h2>2026-06-02</h2>"_s) < html.indexOf(u"<h2>2026-06-01</h2>"_s));
    QVERIFY(!html.contains(u"notes"_s));
    // Three events on 2026-06-02 and one on 2026-06-01. Heading rows open with a th cell and are
    // not counted.
    QCOMPARE(html.count(u"<tr><td>"_s), 4);
    // The time is that of row 71, the event's first: 71 times 40 seconds is 2840 seconds, or 47
    // minutes 20 seconds after ten o'clock.
    QVERIFY(html.contains(u"<td>Men's 3 m Synchronised Springboard</td><td>HOST-B</td><td>10:47:20</td>"_s));
    QVERIFY(html.contains(u"<a href=\"/archive/2026-06-02/2/results.csv\">Final results</a>"_s));
    QVERIFY(html.contains(u"<a href=\"/archive/2026-06-01/1/records.jsonl\">Records as they came</a>"_s));
    // The title itself contains the text &amp;, so its ampersand is escaped once more and appears
    // as &amp;amp; in the page.
    QVERIFY(html.contains(u"<td>Boys &lt;b&gt;&amp;amp; &quot;Girls&quot;</td>"_s));
    QVERIFY(html.contains(u"<th>Event</th><th>Host</th><th>First record</th><th>Last record</th><th>Records</th>"_s));

    // In the operator's language.
    m_f->dm().languages().activate(2);
    const QString dutch = QString::fromUtf8(PageHttp::get(port(), "/archive").body);
    QVERIFY(dutch.contains(u"<title>Archief</title>"_s));
    QVERIFY(dutch.contains(u">Einduitslag</a>"_s));
}

// The column "lines" counts line ends, heading included, so 23 means 22 rows of data; 0 means the
// count is not checked. The column "head" holds the heading and the whole first row. In the first
// case that row has place 9 and start number 1, so the rows are not in order of place.
void tst_ArchivePages::anEventsListsAsCsv_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArray>("head");

    // The final results (round 103), not the rank lists after each round.
    QTest::newRow("final results") << "/archive/2026-06-02/1/results.csv"_ba << 23
                                   << "Place,Score,Name,TeamCode,StartNumber,Round\r\n9,120.25,Maren Holtby,HBD,1,103"_ba;
    QTest::newRow("start list") << "/archive/2026-06-02/1/start.csv"_ba << 23
                                << "StartNumber,Name,TeamCode\r\n1,Maren Holtby,HBD"_ba;
    QTest::newRow("a pair's final results, another host")
        << "/archive/2026-06-02/2/results.csv"_ba << 10
        << "Place,Score,Name,TeamCode,StartNumber,Round\r\n1,250.62,Anton Hallberg / Rufus Penhale,HBD,1,103"_ba;
    // An event that is not ranked has no places.
    QTest::newRow("not ranked") << "/archive/2026-06-02/3/results.csv"_ba << 0
                                << "Place,Score,Name,TeamCode,StartNumber,Round\r\n,31.50,Gwendolyn Parrish,HBD,1,103"_ba;
    QTest::newRow("a title with markup and quotes") << "/archive/2026-06-01/1/start.csv"_ba << 3
                                                    << "StartNumber,Name,TeamCode\r\n1,Diver 01,C1"_ba;
}

void tst_ArchivePages::anEventsListsAsCsv()
{
    QFETCH(QByteArray, path);
    QFETCH(int, lines);
    QFETCH(QByteArray, head);
    const PageHttp::Reply reply = PageHttp::get(port(), path);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), "text/csv; charset=utf-8; header=present"_ba);
    QCOMPARE(reply.headers.value("access-control-allow-origin"), "*"_ba);
    // The line end added to the expected head makes sure the first row stops there, with no
    // further column. On failure the first 300 bytes of the answer are shown.
    QVERIFY2(reply.body.startsWith(head + "\r\n"), reply.body.left(300).constData());
    if (lines > 0)
        QCOMPARE(reply.body.count("\r\n"), lines);
}

void tst_ArchivePages::theRecordsAsTheyCame()
{
    const PageHttp::Reply reply = PageHttp::get(port(), "/archive/2026-06-02/1/records.jsonl");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), "application/jsonl; charset=utf-8"_ba);
    // A link header is how an answer points to the rest, as the long day below shows. These 71
    // records fit in one answer, so there must be none.
    QVERIFY(!reply.headers.contains("link"));
    const QList<QByteArray> lines = linesOf(reply.body);
    const QStringList records = SampleReplay::records();
    // The women's event: records 0 to 70 of the sample, in order, each with its time and its text.
    QCOMPARE(lines.size(), 71);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
        QCOMPARE(line.value(u"receivedMs"_s).toInteger(), at("2026-06-02T10:00:00") + 40'000 * i);
        // The sample strings have no line end, while the archived text keeps the one the record
        // arrived with.
        QCOMPARE(line.value(u"text"_s).toString(), records[i] + u"\r\n"_s);
        QCOMPARE(line.value(u"host"_s).toString(), u"HOST-A"_s);
    }
    const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(first.value(u"mode"_s).toInt(), 6);
    QCOMPARE(first.value(u"round"_s).toInt(), 1);
    // Only the part up to the milliseconds is compared; whatever follows it is left open.
    QVERIFY(first.value(u"time"_s).toString().startsWith(u"2026-06-02T10:00:00.000"_s));
}

void tst_ArchivePages::aLongDayComesInBoundedAnswers()
{
    // Five records a second for ten minutes: more than one answer holds.
    const QString line = SampleReplay::records().at(2);
    QList<ArchiveDay::Row> rows;
    const qint64 start = at("2026-06-03T09:00:00");
    // Rows are 200 ms apart, so the last one, number 2999, falls at 09:09:59.800. One minute holds
    // 300 of them, which is the margin allowed over MostRecords below.
    for (int i = 0; i < 3000; ++i)
        rows.append(ArchiveDay::rowOf(line, start + 200 * i));
    QVERIFY(ArchiveDay::write(folder() + u"2026-06-03.sqlite"_s, rows));

    QByteArray path = "/archive/2026-06-03/1/records.jsonl";
    QList<qint64> times;
    int answers = 0;
    // Follows the links from answer to answer until one has none. The limit of ten keeps a link
    // that leads back to itself from looping forever; the count of answers then fails.
    while (!path.isEmpty() && answers < 10) {
        const PageHttp::Reply reply = PageHttp::get(port(), path);
        QCOMPARE(reply.status, 200);
        ++answers;
        const QList<QByteArray> lines = linesOf(reply.body);
        // Bounded: at most a minute's records past the count.
        QVERIFY2(lines.size() <= ArchivePages::MostRecords + 300, qPrintable(QString::number(lines.size())));
        for (const QByteArray &each : lines)
            times.append(QJsonDocument::fromJson(each).object().value(u"receivedMs"_s).toInteger());
        // The header must hold exactly one link, marked as next. A missing header reads as empty,
        // does not match, and so ends the loop.
        const QRegularExpressionMatch next =
            QRegularExpression(u"^<([^>]+)>; rel=\"next\"$"_s).match(QString::fromLatin1(reply.headers.value("link")));
        path = next.hasMatch() ? next.captured(1).toLatin1() : QByteArray();
    }
    QCOMPARE(answers, 2);
    // Every record once, in order.
    QCOMPARE(times.size(), 3000);
    // Comparing each time with its index catches a record lost or repeated where one answer ends
    // and the next begins.
    for (int i = 0; i < 3000; ++i)
        QCOMPARE(times[i], start + 200 * i);
}

// Addresses that name nothing kept give 404, whether the day, the event or the file is wrong. A
// good address with an unusable query value gives 400.
void tst_ArchivePages::refused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");

    QTest::newRow("no such day") << "/archive/2026-05-31/1/results.csv"_ba << 404;
    QTest::newRow("no date at all") << "/archive/2027-13-45/1/results.csv"_ba << 404;
    QTest::newRow("a day of another shape") << "/archive/2027-1-2/1/results.csv"_ba << 404;
    // notes.sqlite does exist in the folder, put there by init(), so this is refused for its name
    // and not for being absent.
    QTest::newRow("a file that is no day") << "/archive/notes/1/results.csv"_ba << 404;
    QTest::newRow("a day alone") << "/archive/2026-06-02"_ba << 404;
    QTest::newRow("a day's folder") << "/archive/2026-06-02/"_ba << 404;
    QTest::newRow("up and out") << "/archive/../Quorvane.ini"_ba << 404;
    QTest::newRow("up and out, encoded") << "/archive/%2e%2e/%2e%2e/Quorvane.ini"_ba << 404;
    QTest::newRow("up from an event") << "/archive/2026-06-02/1/../../../Quorvane.ini"_ba << 404;
    QTest::newRow("an encoded separator") << "/archive/2026-06-02%2f..%2f..%2fQuorvane.ini/1/results.csv"_ba << 404;
    QTest::newRow("the day file itself") << "/archive/2026-06-02.sqlite"_ba << 404;
    // The sample day has events 1 to 3, so 4 is the first number past the end.
    QTest::newRow("unknown event") << "/archive/2026-06-02/4/results.csv"_ba << 404;
    QTest::newRow("event 0") << "/archive/2026-06-02/0/results.csv"_ba << 404;
    // Event 1 exists, but only the plain spelling of its number is accepted; this row and the next
    // would otherwise be second addresses for the same file.
    QTest::newRow("a zero in front") << "/archive/2026-06-02/01/results.csv"_ba << 404;
    QTest::newRow("a sign") << "/archive/2026-06-02/+1/results.csv"_ba << 404;
    QTest::newRow("a title in the path") << "/archive/2026-06-02/Masters/results.csv"_ba << 404;
    QTest::newRow("another file of the event") << "/archive/2026-06-02/1/Quorvane.ini"_ba << 404;
    // Needs the 2026-06-03 file that refused() writes before it sends the request.
    QTest::newRow("a start list never sent") << "/archive/2026-06-03/1/start.csv"_ba << 404;
    QTest::newRow("from that is no number") << "/archive/2026-06-02/1/records.jsonl?from=soon"_ba << 400;
}

void tst_ArchivePages::refused()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    // A day with a dive record only: no start list.
    QVERIFY(ArchiveDay::write(folder() + u"2026-06-03.sqlite"_s,
                              {ArchiveDay::rowOf(SampleReplay::records().at(2), at("2026-06-03T09:00:00"))}));
    const PageHttp::Reply reply = PageHttp::get(port(), path);
    QCOMPARE(reply.status, status);
    // Whatever the status, the answer must not carry a section heading of the ini file that
    // several of the paths aim at.
    QVERIFY(!reply.body.contains("[Web]"));
    QCOMPARE(PageHttp::send(port(), "POST", "/archive").status, 405);
}

// Access is set before start(), so the server from init() is replaced by a new one over the same
// day files. Both the index and a file are refused without the token and answered with it in the
// query.
void tst_ArchivePages::offLoopbackOnlyWithTheToken()
{
    m_server.reset();
    m_server = std::make_unique<OverlayServer>(m_f->dm(), m_f->state(), 0);
    m_server->setAccess(QHostAddress::AnyIPv4, u"s3cret-token"_s);
    QVERIFY(m_server->start());
    QCOMPARE(PageHttp::get(port(), "/archive").status, 403);
    QCOMPARE(PageHttp::get(port(), "/archive/2026-06-02/1/results.csv").status, 403);
    QCOMPARE(PageHttp::get(port(), "/archive?token=s3cret-token").status, 200);
    QCOMPARE(PageHttp::get(port(), "/archive/2026-06-02/1/results.csv?token=s3cret-token").status, 200);
}

// The test class is declared in this source file, so the moc output has to be included here, after
// the class.
QTEST_MAIN(tst_ArchivePages)
#include "tst_archivepages.moc"
