#include "tools/browser/HeadlessChromium.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

HeadlessChromium::HeadlessChromium(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &HeadlessChromium::received);
}

HeadlessChromium::~HeadlessChromium()
{
    stop();
    // Its helper processes may still be writing to the profile for a moment.
    for (int attempt = 0; attempt < 20 && !m_profile.remove(); ++attempt)
        QThread::msleep(50);
}

QString HeadlessChromium::program()
{
    return QStandardPaths::findExecutable(u"chromium"_s);
}

bool HeadlessChromium::available()
{
    return !program().isEmpty();
}

QStringList HeadlessChromium::arguments(const QString &profileFolder)
{
    QStringList arguments{u"--headless"_s,
                          u"--disable-gpu"_s,
                          u"--disable-quic"_s,
                          u"--no-first-run"_s,
                          u"--disable-background-networking"_s,
                          u"--disable-component-update"_s,
                          u"--disable-sync"_s,
                          u"--user-data-dir="_s + profileFolder,
                          u"--hide-scrollbars"_s};
    // Its sandbox refuses to run as root.
    if (::geteuid() == 0)
        arguments.append(u"--no-sandbox"_s);
    return arguments;
}

void HeadlessChromium::setCommand(const QString &program, const QStringList &arguments)
{
    m_program = program;
    m_arguments = arguments;
}

bool HeadlessChromium::start(int timeoutMs)
{
    const QString browser = m_program.isEmpty() ? program() : m_program;
    if (browser.isEmpty()) {
        m_error = u"chromium is not installed"_s;
        return false;
    }
    QStringList flags = m_program.isEmpty() ? arguments(m_profile.path()) : m_arguments;
    flags << u"--remote-debugging-address=127.0.0.1"_s << u"--remote-debugging-port=0"_s << u"about:blank"_s;
    m_process.start(browser, flags);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = m_process.errorString();
        return false;
    }
    // It names its DevTools endpoint on stderr.
    static const QRegularExpression listening(u"DevTools listening on (ws://\\S+)"_s);
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    QString endpoint;
    while (endpoint.isEmpty()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = u"chromium did not open its DevTools endpoint: "_s + QString::fromUtf8(seen.right(2000));
            return false;
        }
        m_process.waitForReadyRead(50);
        seen += m_process.readAllStandardError();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch())
            endpoint = match.captured(1);
    }
    QEventLoop loop;
    connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &loop, &QEventLoop::quit);
    QTimer::singleShot(qMax<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
    m_socket.open(QUrl(endpoint));
    loop.exec();
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_error = u"cannot reach chromium's DevTools: "_s + m_socket.errorString();
        return false;
    }
    // Its own output is of no interest from here on.
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] { m_process.readAllStandardError(); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { m_process.readAllStandardOutput(); });
    return true;
}

void HeadlessChromium::stop()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        command(u"Browser.close"_s, {}, {}, 3000);
        m_socket.close();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

void HeadlessChromium::received(const QString &message)
{
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    if (object.contains(u"id"_s))
        m_answers.insert(object.value(u"id"_s).toInt(), object);
}

QJsonObject HeadlessChromium::command(const QString &method, const QJsonObject &params, const QString &session,
                                      int timeoutMs)
{
    const int id = m_nextId++;
    QJsonObject message{{u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}};
    if (!session.isEmpty())
        message.insert(u"sessionId"_s, session);
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    QDeadlineTimer deadline(timeoutMs);
    while (!m_answers.contains(id)) {
        if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState)
            return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    const QJsonObject answer = m_answers.take(id);
    if (answer.contains(u"error"_s))
        m_error = QString::fromUtf8(QJsonDocument(answer.value(u"error"_s).toObject()).toJson(QJsonDocument::Compact));
    return answer.value(u"result"_s).toObject();
}

QString HeadlessChromium::open(const QString &url, int width, int height, const QString &firstScript)
{
    const QString target =
        command(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}}).value(u"targetId"_s).toString();
    if (target.isEmpty())
        return {};
    const QString session =
        command(u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}}).value(u"sessionId"_s).toString();
    if (session.isEmpty())
        return {};
    command(u"Emulation.setDeviceMetricsOverride"_s,
            {{u"width"_s, width}, {u"height"_s, height}, {u"deviceScaleFactor"_s, 1}, {u"mobile"_s, false}}, session);
    command(u"Emulation.setDefaultBackgroundColorOverride"_s,
            {{u"color"_s, QJsonObject{{u"r"_s, 0}, {u"g"_s, 0}, {u"b"_s, 0}, {u"a"_s, 0}}}}, session);
    command(u"Page.enable"_s, {}, session);
    if (!firstScript.isEmpty())
        command(u"Page.addScriptToEvaluateOnNewDocument"_s, {{u"source"_s, firstScript}}, session);
    command(u"Page.navigate"_s, {{u"url"_s, url}}, session);
    return session;
}

QJsonValue HeadlessChromium::evaluate(const QString &session, const QString &expression, int timeoutMs)
{
    const QJsonObject result = command(u"Runtime.evaluate"_s,
                                       {{u"expression"_s, expression}, {u"awaitPromise"_s, true},
                                        {u"returnByValue"_s, true}},
                                       session, timeoutMs);
    if (result.contains(u"exceptionDetails"_s))
        return QJsonValue(QJsonValue::Undefined);
    return result.value(u"result"_s).toObject().value(u"value"_s);
}

bool HeadlessChromium::waitFor(const QString &session, const QString &expression, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (evaluate(session, u"Boolean("_s + expression + u")"_s, 2000).toBool())
            return true;
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    return false;
}

QByteArray HeadlessChromium::screenshot(const QString &session)
{
    // A tab behind others is not drawn.
    command(u"Page.bringToFront"_s, {}, session);
    const QJsonObject result = command(u"Page.captureScreenshot"_s, {{u"format"_s, u"png"_s}}, session, 20000);
    return QByteArray::fromBase64(result.value(u"data"_s).toString().toLatin1());
}
