#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalSocket;
class QTimer;

// The line between the program that holds a data folder and a later start on
// the same folder: the later one asks, the running one brings its window to
// the front and says so.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstanceChannel(const QString &dataDir, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Derived from the folder, so two data folders never share one.
    static QString serverName(const QString &dataDir);

    // The running program: listens for later starts. Only the lock's holder may
    // call it, since it replaces a socket a killed run left behind.
    bool listen();
    bool isListening() const { return m_server.isListening(); }

    // A later start: asks the running program to come forward; `answered`
    // follows, always from the event loop.
    void askToShow();

    static constexpr int AnswerTimeoutMs = 3000;

signals:
    // The running program: a later start asked for its window.
    void showRequested();
    // A later start: true when the running program brought its window forward.
    void answered(bool shown);

private:
    void serve(QLocalSocket *socket);
    void finishAsking(bool shown);

    QString m_name;
    QLocalServer m_server;
    QPointer<QLocalSocket> m_client;
    QTimer *m_answerTimer = nullptr;
};
