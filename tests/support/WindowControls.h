#pragma once

// A window keeps its controls to itself; a test that must click or read one
// as the operator would finds it by the name the window gave it.
#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename Control>
Control *controlOf(const QObject &window, const QString &name)
{
    auto *control = window.findChild<Control *>(name);
    if (!control)
        qFatal("%s has no control %s", qPrintable(window.objectName()), qPrintable(name));
    return control;
}
