#pragma once

#include "web/ConnectionSlots.h"

#include <QTcpServer>
#include <QTcpSocket>

// Accepts the pages' connections, a few in each turn of the event loop so
// that those accepted read their heads between the next ones, and up to a
// cap (ConnectionSlots): past it a newcomer puts out the oldest connection
// that has completed no request, or is refused at once, before anything of
// its own is read.
class PageListener : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr int Backlog = 256;
    static constexpr int AcceptsPerTurn = 16;

    PageListener(int maxConnections, int maxPerAddress, QObject *parent = nullptr);
    ~PageListener() override;
    int connections() const { return m_slots.size(); }
    // `socket` completed a request: it is never put out for another.
    void keep(const QTcpSocket *socket) { m_slots.keep(socket); }

signals:
    void accepted(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void handOn();

    ConnectionSlots m_slots;
    bool m_handing = false;
    bool m_warned = false;
};
