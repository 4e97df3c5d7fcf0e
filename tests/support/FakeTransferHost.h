#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QThread>

#include <atomic>

// What the fake host does on every connection: read the request line, wait,
// send the reply bytes as they stand (all at once, or one byte at a time with
// a pause before each), then close or keep the connection open.
struct HostScript
{
    bool closeOnAccept = false;
    int delayMs = 0;
    QByteArray reply;
    bool closeAfterReply = false;
    int byteIntervalMs = 0;
};
Q_DECLARE_METATYPE(HostScript)

// What the fake host saw, read by the test while the host runs.
class HostRecord
{
public:
    void appendRequest(const QByteArray &bytes);
    QByteArray request() const;

    std::atomic<int> connections = 0;
    std::atomic<int> closed = 0;

private:
    mutable QMutex m_mutex;
    QByteArray m_request;
};

class HostWorker;

// The transfer side of a scoring host, just enough for the client, on a
// thread of its own: the client under test blocks the test's thread.
class FakeTransferHost
{
public:
    explicit FakeTransferHost(const HostScript &script);
    ~FakeTransferHost();
    FakeTransferHost(const FakeTransferHost &) = delete;
    FakeTransferHost &operator=(const FakeTransferHost &) = delete;

    // The port it listens on, 0 when it cannot.
    quint16 listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    const HostRecord &record() const { return m_record; }

private:
    HostRecord m_record;
    QThread m_thread;
    HostWorker *m_worker;
};
