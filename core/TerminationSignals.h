#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a signal on the event loop, so a logout or
// kill closes the main window and the full shutdown runs.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Catches the two signals from now on; call it first thing, so a signal that
    // comes before the event loop runs waits for it instead of killing the program.
    static void install();

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
