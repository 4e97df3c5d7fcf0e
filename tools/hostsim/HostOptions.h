#pragma once

#include "ArchivePlayback.h"
#include "FaultMode.h"
#include "PeerPolicy.h"
#include "UpdateFileEncoder.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

// The simulator's command line, checked and with its defaults filled in.
struct HostOptions
{
    QString name = QStringLiteral("HOSTSIM");
    QHostAddress bind = QHostAddress(QHostAddress::AnyIPv4);
    QHostAddress target = QHostAddress(QHostAddress::LocalHost);
    QString address; // field 4 of a notification: where clients connect
    quint16 notifyPort = 58091;
    quint16 probePort = 58092;
    quint16 xferPort = 58291;
    QList<PeerPolicy::Subnet> allowed;

    QString replayFile;
    QString record;
    QString archiveFile;
    ArchivePlayback::Range archiveRange;
    int intervalMs = 0;
    bool loop = false;
    bool once = false;
    bool holdFirst = false; // announce the first record until a client fetches it

    QString bypassField = QStringLiteral("1");
    UpdateFileEncoder::Encoding encoding = UpdateFileEncoder::Encoding::Utf8Bom;
    FaultMode fault;
    bool controlChannel = false;

    QString writeSample;

    // Throws std::invalid_argument with a message for people; prints the help
    // and exits on --help.
    static HostOptions parse(const QStringList &arguments);
};
