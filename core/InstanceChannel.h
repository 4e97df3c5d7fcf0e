#pragma once

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLocalSocket;

// The line between the program that holds a data folder and a later start on
// the same folder: the later one asks, the running one brings its window to
// the front and says so. It holds a few callers at a time, each for a moment,
// and listens again when the system closed it.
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
    // A later start sends its line as soon as it is connected.
    static constexpr int CallerTimeoutMs = 1000;
    // Callers served at once; a newer one displaces the oldest.
    static constexpr int MaxCallers = 8;
    // How often the running program checks that it still listens.
    static constexpr int ListenCheckMs = 1000;

signals:
    // The running program: a later start asked for its window.
    void showRequested();
    // A later start: true when the running program brought its window forward.
    void answered(bool shown);

private:
    bool listenAgain();
    void checkListening();
    void serve(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    void finishAsking(bool shown);

    QString m_name;
    QLocalServer m_server;
    QTimer m_listenCheck;
    bool m_listenFailureLogged = false;
    // Oldest first.
    QList<QLocalSocket *> m_callers;
    bool m_floodLogged = false;
    QPointer<QLocalSocket> m_client;
    QTimer *m_answerTimer = nullptr;
};
