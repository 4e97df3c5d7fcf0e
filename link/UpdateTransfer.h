#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

#include <functional>

// Fetches one host's update file over TCP and hands it to the import. It runs
// on the caller's thread with blocking socket calls and bounded waits, and
// never runs an event loop, so no other handler runs meanwhile.
class UpdateTransfer
{
public:
    static constexpr quint16 DefaultPort = 58291;
    static constexpr int ConnectTimeoutMs = 2000;
    // For the request and the whole reply, counted from the connect.
    static constexpr int ReplyTimeoutMs = 5000;
    static constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

    // Reads the update file just written; may raise.
    using Import = std::function<void()>;

    // `transferBusy` is true from the start of fetch() to its end.
    UpdateTransfer(bool &transferBusy, Import import);
    UpdateTransfer(const UpdateTransfer &) = delete;
    UpdateTransfer &operator=(const UpdateTransfer &) = delete;

    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }

    // Connects to the host in field 4 of an update notification's message
    // text, asks for "Update.txt", replaces `updateFile` with the reply and
    // runs the import. A failure raises AppError with the networking layer's
    // or the file system's text, after the connection is closed; an earlier
    // `updateFile` is gone unless the reply was written. Never retried.
    void fetch(const QString &messageText, const QString &updateFile);

private:
    QByteArray exchange(const QString &host);
    void connectTo(const QString &host);
    qint32 readLength(const QDeadlineTimer &deadline);
    QByteArray readContent(qint32 length, const QDeadlineTimer &deadline);
    void appendAvailable(QByteArray &content, qint64 upTo);
    bool waitForData(const QDeadlineTimer &deadline);

    bool &m_transferBusy;
    Import m_import;
    quint16 m_port = DefaultPort;
    QTcpSocket m_socket;
};
