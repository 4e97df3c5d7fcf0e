#include "core/HeapTrim.h"

#include <QCoreApplication>
#include <QPointer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

HeapTrim::HeapTrim(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_count;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

HeapTrim *HeapTrim::instance()
{
    // The application's child, so it goes before the event loop does.
    static QPointer<HeapTrim> trim;
    if (!trim && QCoreApplication::instance())
        trim = new HeapTrim(QCoreApplication::instance());
    return trim;
}

void HeapTrim::soon()
{
    if (HeapTrim *trim = instance())
        trim->m_timer.start();
}

int HeapTrim::count()
{
    const HeapTrim *trim = instance();
    return trim ? trim->m_count : 0;
}
