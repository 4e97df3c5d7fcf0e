#include "core/QuorvaneApplication.h"

#include "core/CrashReporter.h"

QuorvaneApplication::QuorvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Quorvane"));
    setApplicationDisplayName(QStringLiteral("Quorvane"));
}

bool QuorvaneApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded("event handler", [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
