#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "link/TransferOutcome.h"

#include <exception>
#include <functional>

// Fetches one host's update file over TCP and hands it to the import. It is
// driven by the event loop: fetch() starts it and returns, the socket's
// signals and two timers carry it on, and finished() tells its end. Nothing
// in it waits, so a host that stays silent never holds the windows.
class UpdateTransfer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 58291;
    // For the name lookup and the connect together, counted from fetch().
    static constexpr int ConnectTimeoutMs = 2000;
    // For the request and the whole reply, counted from the connect.
    static constexpr int ReplyTimeoutMs = 5000;
    static constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

    // Imports the update file just written, handed its content so that it
    // need not be read back; may raise.
    using Import = std::function<void(QByteArrayView content)>;

    explicit UpdateTransfer(Import import, QObject *parent = nullptr);
    UpdateTransfer(const UpdateTransfer &) = delete;
    UpdateTransfer &operator=(const UpdateTransfer &) = delete;
    ~UpdateTransfer() override;

    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // The host of the transfer running or last run, as the notification named it.
    const QString &host() const { return m_host; }

    // Starts connecting to the host in field 4 of an update notification's
    // message text; later asks for "Update.txt", replaces `updateFile` with
    // the reply and runs the import. An earlier `updateFile` is deleted at
    // once. Never retried. Called only while no transfer runs.
    void fetch(const QString &messageText, const QString &updateFile);

    bool isRunning() const { return m_stage != Stage::Idle; }
    // True from the start of fetch() until finished(), the import included.
    bool TransferBusy() const { return m_transferBusy; }
    // How the last transfer ended: null when the import ran through, else
    // what failed (AppError with the networking layer's or the file system's
    // text, or whatever the import raised). Kept until the next fetch().
    std::exception_ptr error() const { return m_error; }
    // How the last transfer ended; kept until the next fetch().
    TransferOutcome outcome() const { return m_outcome; }

    // An update file that came another way (the relay), from `host`: the
    // same bound, write and import as a fetched reply, and finished() at its
    // end. Called only while no transfer runs.
    void deliver(const QByteArray &content, const QString &host, const QString &updateFile);
    // The failure of a reply over MaxReplyBytes.
    static QString tooLongText();

    // Stops a transfer that has not reached its import, without an error:
    // its host has done nothing wrong yet. finished() follows at once.
    void giveWay();

signals:
    void busyChanged(bool busy);
    // After the connection is closed and TransferBusy is false again.
    void finished();

private:
    enum class Stage { Idle, LookingUp, Connecting, ReadingLength, ReadingContent };

    void hostFound(const QHostInfo &info);
    void connectTo(const QHostAddress &address);
    void connected();
    void socketFailed(QAbstractSocket::SocketError error);
    void consume();
    void hostClosed();
    void complete();
    void fail(const QString &text);
    void finish(std::exception_ptr error, TransferOutcome outcome);
    void appendAvailable(qint64 upTo);
    void setBusy(bool busy);

    bool m_transferBusy = false;
    Import m_import;
    quint16 m_port = DefaultPort;
    QTcpSocket m_socket;
    QTimer m_connectTimer;
    QTimer m_replyTimer;
    Stage m_stage = Stage::Idle;
    int m_lookupId = -1;
    QString m_updateFile;
    // For the log: which host, and since when.
    QString m_host;
    QElapsedTimer m_clock;
    qint32 m_length = 0;
    QByteArray m_content;
    std::exception_ptr m_error;
    TransferOutcome m_outcome = TransferOutcome::Delivered;
};
