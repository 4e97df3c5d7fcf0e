#pragma once

#include "ControlChannel.h"
#include "HostOptions.h"
#include "PeerPolicy.h"
#include "ProbeResponder.h"
#include "RecordReplay.h"
#include "UpdateFileServer.h"
#include "UpdateNotifier.h"

#include <QObject>
#include <QTimer>

// One scoring host: the current record, its sequence number, and the three
// sockets through which clients learn of it and fetch it.
class HostSimulator : public QObject
{
    Q_OBJECT
public:
    HostSimulator(const HostOptions &options, RecordReplay replay, QObject *parent = nullptr);

    // Binds every socket, then reports "ready"; throws std::runtime_error.
    void start();

public slots:
    void handleCommand(const QString &line);
    void stop();

private slots:
    void tick();
    void fetched();

private:
    QByteArray updateFile() const;
    // `file`: the replay's update file to serve as it stands, -1 for the text.
    void showRecord(const QString &record, int file = -1);
    void scheduleNext();
    void notify();
    void next();

    HostOptions m_options;
    RecordReplay m_replay;
    QString m_record;
    int m_file = -1;
    quint64 m_sequence = 1;
    PeerPolicy m_policy;
    UpdateNotifier m_notifier;
    ProbeResponder m_probes;
    UpdateFileServer m_server;
    ControlChannel m_control;
    QTimer m_interval;
    bool m_stopping = false;
    // Until a client has fetched the first record, a tick announces it again.
    bool m_holding = false;
};
