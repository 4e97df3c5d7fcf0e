#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>
#include <memory>

// Debian's headless Chromium driven over its DevTools protocol, for tests,
// benchmarks and screenshots of the overlay pages. Only for pages on
// 127.0.0.1, inside a private network namespace.
class HeadlessChromium : public QObject
{
    Q_OBJECT
public:
    explicit HeadlessChromium(QObject *parent = nullptr);
    ~HeadlessChromium() override;

    static QString program();
    static bool available();
    // The flags it is started with (a new empty profile folder each time).
    static QStringList arguments(const QString &profileFolder);

    // Runs `program arguments` instead of the default (a script that picks
    // its own flags); the DevTools flags and the first page are added.
    void setCommand(const QString &program, const QStringList &arguments);

    // Starts the browser and connects to it; false, with errorText(), when either fails.
    bool start(int timeoutMs = 30000);
    void stop();
    const QString &errorText() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }

    // Opens a tab of `width` by `height` CSS pixels on `url`; returns its
    // session, or an empty text. `firstScript` runs in every document of the
    // tab before the page's own scripts (a stand-in for what a host
    // application gives its pages).
    QString open(const QString &url, int width, int height, const QString &firstScript = {});
    // Evaluates a JavaScript expression in the tab; promises are awaited.
    // The result's value, or an undefined value on error or timeout.
    QJsonValue evaluate(const QString &session, const QString &expression, int timeoutMs = 10000);
    // Polls `expression` until it is true; false when the time ran out.
    bool waitFor(const QString &session, const QString &expression, int timeoutMs = 10000);
    // A PNG of the tab; the page background stays transparent.
    QByteArray screenshot(const QString &session);

    // Sends one protocol command and waits for its answer's result.
    QJsonObject command(const QString &method, const QJsonObject &params = {}, const QString &session = {},
                        int timeoutMs = 10000);

private:
    void received(const QString &message);

    QTemporaryDir m_profile;
    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    QWebSocket m_socket;
    QString m_error;
    int m_nextId = 1;
    QHash<int, QJsonObject> m_answers;
};
