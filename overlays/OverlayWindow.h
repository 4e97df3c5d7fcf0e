#pragma once

#include <QMetaObject>
#include <QSize>
#include <QString>
#include "core/MonitorSizing.h"
#include "web/OverlayLayout.h"

#include <QWidget>

#include <functional>

class HideOnClose;
class OverlayContext;
class TranslationComponent;

// A window a video mixer captures: a fixed layout in its client area, its
// place kept in one section of the settings file, its size following the
// pixel density of its monitor. Owned by the main window, so it has no
// taskbar entry and stays in front of it; closing it only hides it, and it
// comes up without taking the keyboard from the operator.
//
// It is either a top-level window of its own or the content of a frame, a
// top-level window that outlives it; then the frame is what is placed,
// sized and captured (it places and sizes itself), and window() reaches it
// either way.
class OverlayWindow : public QWidget
{
    Q_OBJECT
public:
    struct Design
    {
        QString caption;
        QSize clientSize;    // at 96 dpi
        QSize baseOuterSize; // at 96 dpi, for the sizing rule
        QString section;     // of the window's Top and Left
        QString table;       // of the window's translations
        QString layout;      // its window in the overlay layout
    };

    // The design of the overlay layout's window `key`, placed from `section`.
    static Design designOf(const QString &key, const QString &section);

    ~OverlayWindow() override;

    const Design &design() const { return m_design; }
    // Where its controls sit, as the pages have them too.
    const OverlayLayout::Window &layout() const { return OverlayLayout::window(m_design.layout); }
    // Pixels per inch of the monitor showing the window, in the
    // device-independent pixels the window is laid out in.
    qreal monitorDpi() const;

    // Back on screen when the operator closed it (a window of its own only).
    void showAgain();

    // Outer size := the base size for a monitor at `dpi`.
    void applyBaseSize(qreal dpi);
    // After a move to a monitor of another density.
    void FormAfterMonitorDpiChanged();

protected:
    // A top-level window of its own, owned by `owner`.
    OverlayWindow(OverlayContext &dm, QWidget *owner, Design design);
    // The content of `frame`, filling it; `frameSizing` is the frame's.
    OverlayWindow(OverlayContext &dm, QWidget &frame, MonitorSizing &frameSizing, Design design);

    // The steps every FormCreate starts with: the base size when the monitor
    // is not at 96 dpi, then Top and Left from the window's section. The
    // content of a frame leaves both to the frame.
    void sizeAndPlace();
    void setWindowColours(const QColor &back, const QColor &text);

    // Its translatable texts: bind each before linkTranslations(), which the
    // end of FormCreate calls; from then on they follow the language.
    void translate(const QString &item, std::function<void(const QString &)> setter);
    void linkTranslations();

    OverlayContext &m_dm;

private:
    OverlayWindow(OverlayContext &dm, QWidget *parent, Qt::WindowFlags flags, MonitorSizing *frameSizing,
                  Design design);
    void FormDestroy();

    Design m_design;
    MonitorSizing *m_sizing;
    HideOnClose *m_closing = nullptr; // a window of its own only
    TranslationComponent *m_translations;
};
