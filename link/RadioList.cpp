#include "link/RadioList.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

RadioList::RadioList(QWidget *parent)
    : QGroupBox(parent),
      m_group(new QButtonGroup(this)),
      m_scroll(new QScrollArea(this)),
      m_items(new QWidget),
      m_layout(new QVBoxLayout(m_items))
{
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(8, 4, 8, 4);
    frame->addWidget(m_scroll);
    // The box itself shows through: a list that fits looks as it did unscrolled.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_items);
    // After setWidget, which switches it on.
    m_items->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, &RadioList::clicked);
}

void RadioList::setItems(const QStringList &items)
{
    clear();
    addItems(items);
}

void RadioList::addItem(const QString &item)
{
    addItems({item});
}

void RadioList::addItems(const QStringList &items)
{
    for (const QString &item : items) {
        auto *button = new QRadioButton(item, m_items);
        button->setFocusPolicy(Qt::TabFocus);
        m_group->addButton(button, m_count++);
        m_layout->insertWidget(m_layout->count() - 1, button);
        button->show();
    }
    // Shown and placed at once, the scrolled height too: a layout would do
    // both only when the event loop next runs, and a repaint before that
    // would show an empty list.
    m_layout->activate();
    const QSize viewport = m_scroll->viewport()->size();
    m_items->resize(viewport.width(), std::max(viewport.height(), m_items->minimumSizeHint().height()));
}

void RadioList::clear()
{
    const auto buttons = m_group->buttons();
    for (QAbstractButton *button : buttons) {
        m_group->removeButton(button);
        delete button;
    }
    m_count = 0;
}

QStringList RadioList::items() const
{
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts.append(itemText(i));
    return texts;
}

int RadioList::count() const
{
    return m_count;
}

QString RadioList::itemText(int index) const
{
    const QAbstractButton *button = m_group->button(index);
    return button ? button->text() : QString();
}

void RadioList::setItemText(int index, const QString &text)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setText(text);
}

int RadioList::selectedIndex() const
{
    return m_group->checkedId();
}

void RadioList::setSelectedIndex(int index)
{
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        m_scroll->ensureWidgetVisible(button);
        return;
    }
    // An exclusive group cannot be emptied while it is exclusive.
    if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}
