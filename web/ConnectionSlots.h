#pragma once

#include <QHostAddress>
#include <QList>

class QObject;

// Who holds the pages' connections at their cap. A newcomer takes the place
// of the oldest connection that has not completed a request, so a cap full
// of heads that never end still lets a real page in; a connection that
// completed one (a page, a WebSocket) is never put out. Off loopback no one
// address holds more than its share, and past it puts out its own oldest.
class ConnectionSlots
{
public:
    ConnectionSlots(int most, int mostPerAddress);

    struct Admission
    {
        bool admitted = false;
        QObject *displaced = nullptr; // to be closed: its place is taken
    };
    // A new connection from `peer`; counted from now on when admitted.
    Admission admit(QObject *connection, const QHostAddress &peer);
    // `connection` completed a request: it stays.
    void keep(const QObject *connection);
    void release(const QObject *connection);

    int size() const { return int(m_slots.size()); }
    int most() const { return m_most; }

private:
    struct Slot
    {
        QObject *connection;
        QHostAddress peer; // null on loopback: no share to keep to
        bool kept = false;
    };
    // The oldest place not kept, of `peer` alone unless it is null; -1 when none.
    qsizetype oldestLoose(const QHostAddress &peer) const;

    int m_most;
    int m_mostPerAddress;
    QList<Slot> m_slots; // oldest first
};
