#include "overlays/DiveFrame.h"

#include "overlays/DiveWindow.h"

#include <QEvent>
#include <QWindow>

DiveFrame::DiveFrame(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmDive"));
    setWindowTitle(QStringLiteral("Dive"));
    // The native window now, for the whole run, so its close can be watched.
    create();
    windowHandle()->installEventFilter(this);
}

DiveFrame::~DiveFrame()
{
    release();
}

void DiveFrame::hold(DiveWindow *content)
{
    Q_ASSERT(!m_content || m_content == content);
    m_content = content;
    content->setGeometry(rect());
    content->show();
}

void DiveFrame::release()
{
    delete m_content.data();
    m_content.clear();
}

void DiveFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

bool DiveFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Close) {
        hide();
        return true; // taken as accepted, before the window could go
    }
    return QWidget::eventFilter(watched, event);
}
