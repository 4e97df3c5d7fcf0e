#pragma once

#include <QApplication>

// The application object: errors escaping any event handler end that handler
// and reach the crash reporter; the program goes on.
class QuorvaneApplication : public QApplication
{
    Q_OBJECT
public:
    QuorvaneApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
