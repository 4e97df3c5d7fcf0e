// Saves what one window of an X display shows to a PNG file, read back from
// the server the way a mixer capturing the window by its id reads it:
//   quorvane_windowshot WINDOW-ID FILE
// Run it on that display (DISPLAY set, QT_QPA_PLATFORM=xcb).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: quorvane_windowshot WINDOW-ID FILE\n");
        return 2;
    }
    bool number = false;
    const WId window = args[1].toULongLong(&number, 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!number || !screen) {
        std::fprintf(stderr, "no window %s on this display\n", qPrintable(args[1]));
        return 2;
    }
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull() || !shot.save(args[2], "PNG")) {
        std::fprintf(stderr, "cannot grab window %s to %s\n", qPrintable(args[1]), qPrintable(args[2]));
        return 1;
    }
    std::printf("%s\n", qPrintable(args[2]));
    return 0;
}
