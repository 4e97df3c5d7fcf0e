#pragma once

#include <QObject>

// Turns SIGTERM and SIGINT into a signal on the event loop, so that a kill
// ends the simulator the same orderly way as "quit".
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);

signals:
    void stopRequested();
};
