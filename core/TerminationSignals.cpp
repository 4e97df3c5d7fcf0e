/*
 * Connects the platform's signal catching to a QObject, setting the flag before emitting, so slots
 * already find requested() true.
 */
#include "core/TerminationSignals.h"

#include "core/TerminationSignalsPlatform.h"

void TerminationSignals::install()
{
    TerminationSignalsPlatform::install();
}

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    install();
    TerminationSignalsPlatform::watch(this, [this] {
        m_requested = true;
        emit terminationRequested();
    });
}

TerminationSignals::~TerminationSignals() = default;
