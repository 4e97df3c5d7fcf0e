#include "core/QuorvaneApplication.h"

#include "core/CrashReporter.h"

QuorvaneApplication::QuorvaneApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // No display name: the window system would append it to every caption,
    // and the mixer finds the overlays by their exact captions.
    setApplicationName(QStringLiteral("Quorvane"));
}

bool QuorvaneApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded("event handler", [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
