#pragma once

#include <QObject>

// Turns SIGTERM and SIGINT into a signal on the event loop, so a logout or
// kill closes the main window and the full shutdown runs. How the signals are
// caught belongs to the platform (TerminationSignalsPlatform.h).
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Catches the two signals from now on; call it first thing, so a signal that
    // comes before the event loop runs waits for it instead of killing the program.
    static void install();

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // True once a signal came: a box that opens later closes at once, and the
    // program does not start its event loop.
    bool requested() const { return m_requested; }

signals:
    void terminationRequested();

private:
    bool m_requested = false;
};
