#pragma once

#include <QObject>
#include <QTimer>

// Hands the heap's free memory back to the system a moment after work that
// freed much of it: the C library keeps what is freed for reuse, and after a
// burst (a record of thousands of entries, hundreds of pages that left) that
// is megabytes held for nothing. One for the program; every request restarts
// the wait, so a run of them costs one trim once things are quiet.
class HeapTrim : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 1000;

    static void soon();
    // How many trims were made (tests).
    static int count();

private:
    explicit HeapTrim(QObject *parent);
    static HeapTrim *instance();

    QTimer m_timer;
    int m_count = 0;
};
