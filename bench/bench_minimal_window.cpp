// The yardstick for the program's start-up: a minimal Qt window that shows
// itself and then answers on the overlay pages' port, started the same way.
#include <QApplication>
#include <QTcpServer>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(320, 200);
    window.show();
    QTcpServer server;
    QTimer::singleShot(0, &server, [&server] { server.listen(QHostAddress::LocalHost, 58093); });
    return QApplication::exec();
}
