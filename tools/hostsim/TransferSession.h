#pragma once

#include "FaultMode.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

// One connection to the update-file server: reads the request line, answers
// it as the fault mode says, and ends when the connection is closed.
class TransferSession : public QObject
{
    Q_OBJECT
public:
    // content is asked for when the request arrives, so the reply is the file
    // as it is then; fault is likewise taken then.
    using ReplySource = std::function<QByteArray()>;
    using FaultSource = std::function<FaultMode()>;

    TransferSession(QTcpSocket *socket, ReplySource content, FaultSource fault, QObject *parent = nullptr);

    static constexpr QByteArrayView Request = "XFER|Update.txt";

signals:
    // After the connection closed, for a session that got the request.
    void served(qint64 contentBytes);
    void rejected(const QString &requestLine);

private slots:
    void readRequest();
    void finish();

private:
    void reply();
    void send(QByteArrayView bytes, qint64 contentBytes = 0);
    // The reply one byte at a time, the mode's milliseconds apart, then the close.
    void drip(QByteArray reply, qsizetype from);
    void closeAfterSending();
    static QByteArray lengthBytes(qint32 length);

    QPointer<QTcpSocket> m_socket;
    ReplySource m_content;
    FaultSource m_fault;
    FaultMode m_mode;
    QByteArray m_request;
    bool m_requested = false; // a line arrived
    bool m_answering = false; // and it was our request
    bool m_finished = false;
    qint64 m_contentSent = 0;
};
