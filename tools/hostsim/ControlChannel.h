#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Command lines from stdin, for tests that drive the simulator.
class ControlChannel : public QObject
{
    Q_OBJECT
public:
    explicit ControlChannel(QObject *parent = nullptr);

    void start();

signals:
    void lineReceived(const QString &line);
    void inputEnded();

private slots:
    void readInput();

private:
    void take(const QByteArray &bytes);

    QByteArray m_pending;
#ifdef Q_OS_UNIX
    QSocketNotifier *m_notifier = nullptr;
#endif
};
