// lanflood: sends forged datagrams to the listener from many source
// addresses, paced, then prints "sent N" and quits. Run it inside a private
// network namespace, like everything with sockets:
//   lanflood --from 127.0.1.1 --sources 100 --count 4000 --rate 200
//            --text 'UPDATE|0%n|FORGED|0|127.0.0.3|^'
// In the text, %n is the datagram's number (eight digits) and %s the index
// of its source address; --pad N repeats %n's digits until the text has
// grown by N characters, for long names.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int TickMs = 10;

int fail(const QString &message)
{
    std::fprintf(stderr, "lanflood: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Forged datagrams from many source addresses."_s);
    parser.addHelpOption();
    parser.addOptions({
        {u"target"_s, u"Destination address (default 127.0.0.1)."_s, u"ADDR"_s, u"127.0.0.1"_s},
        {u"port"_s, u"Destination port (default 58091)."_s, u"PORT"_s, u"58091"_s},
        {u"from"_s, u"First source address; the others follow it (default 127.0.1.1)."_s, u"ADDR"_s, u"127.0.1.1"_s},
        {u"sources"_s, u"How many source addresses (default 100)."_s, u"N"_s, u"100"_s},
        {u"count"_s, u"Datagrams in all."_s, u"N"_s, u"1000"_s},
        {u"rate"_s, u"Datagrams a second; 0 for as fast as the socket takes them."_s, u"N"_s, u"0"_s},
        {u"text"_s, u"The datagram, with %n and %s filled in."_s, u"TEXT"_s},
        {u"pad"_s, u"Characters added to %n by repeating its digits."_s, u"N"_s, u"0"_s},
    });
    parser.process(app);
    const QHostAddress target(parser.value(u"target"_s));
    const QHostAddress first(parser.value(u"from"_s));
    const auto port = quint16(parser.value(u"port"_s).toUInt());
    const int sources = parser.value(u"sources"_s).toInt();
    const qint64 count = parser.value(u"count"_s).toLongLong();
    const qint64 rate = parser.value(u"rate"_s).toLongLong();
    const int pad = parser.value(u"pad"_s).toInt();
    const QString text = parser.value(u"text"_s);
    if (target.isNull() || first.isNull() || first.protocol() != QAbstractSocket::IPv4Protocol || port == 0
        || sources <= 0 || count <= 0 || rate < 0 || text.isEmpty())
        return fail(u"bad options; see --help"_s);

    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (int i = 0; i < sources; ++i) {
        auto socket = std::make_unique<QUdpSocket>();
        const QHostAddress from(first.toIPv4Address() + quint32(i));
        if (!socket->bind(from, 0))
            return fail(u"cannot bind %1: %2"_s.arg(from.toString(), socket->errorString()));
        sockets.push_back(std::move(socket));
    }

    const auto datagram = [&](qint64 number) {
        QString digits = u"%1"_s.arg(number, 8, 10, QLatin1Char('0'));
        if (pad > 0)
            digits = digits.repeated(pad / digits.size() + 2).left(digits.size() + pad);
        QString filled = text;
        filled.replace(u"%n"_s, digits).replace(u"%s"_s, QString::number(number % sources));
        return filled.toUtf8();
    };

    qint64 sent = 0;
    qint64 refused = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(rate == 0 ? 0 : TickMs);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // As many as are due by now, so a late tick catches up.
        const qint64 due = rate == 0 ? std::min(count, sent + 256) : std::min(count, clock.elapsed() * rate / 1000 + 1);
        for (; sent < due; ++sent) {
            if (sockets[size_t(sent % sources)]->writeDatagram(datagram(sent), target, port) < 0)
                ++refused;
        }
        if (sent >= count) {
            pace.stop();
            std::printf("sent %lld (%lld not taken by the socket) in %lld ms\n", static_cast<long long>(sent),
                        static_cast<long long>(refused), static_cast<long long>(clock.elapsed()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
    });
    pace.start();
    return app.exec();
}
