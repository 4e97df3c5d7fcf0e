#include "overlays/DiveFrame.h"

#include "overlays/DiveWindow.h"

#include <QEvent>
#include <QWindow>

DiveFrame::DiveFrame(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmDive"));
    setWindowTitle(QStringLiteral("Dive"));
    // It comes up with a record, while the operator types elsewhere.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // No native window yet: until it has one, a move places its frame, as
    // for every other overlay, and the place saved is the place read.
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

void DiveFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The native window came with the first show and stays for the whole
    // run; a close can only come after it.
    if (!m_watchingClose) {
        windowHandle()->installEventFilter(this);
        m_watchingClose = true;
    }
}

bool DiveFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Close) {
        hide();
        return true; // taken as accepted, before the window could go
    }
    return QWidget::eventFilter(watched, event);
}
