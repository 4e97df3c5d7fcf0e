#include "overlays/DiveFrame.h"

#include "overlays/DiveWindow.h"

#include <QCloseEvent>

DiveFrame::DiveFrame(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmDive"));
    setWindowTitle(QStringLiteral("Dive"));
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

void DiveFrame::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}
