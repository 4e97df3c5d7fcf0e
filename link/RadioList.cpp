/*
 * Keeps a column of radio buttons that callers address by row number. The button group's ids are
 * the row numbers, counted from 0 without gaps, and lookup, selection and the clicked signal all
 * rest on that. Rows are added at the end and removed only all together, which keeps the ids in
 * step.
 */
#include "link/RadioList.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioList::RadioList(QWidget *parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(2);
    // This stretch stays the last layout item and pushes the rows to the top.
    m_layout->addStretch(1);
    connect(m_group, &QButtonGroup::idClicked, this, &RadioList::clicked);
}

void RadioList::setItems(const QStringList &items)
{
    clear();
    for (const QString &item : items)
        addItem(item);
}

void RadioList::addItem(const QString &item)
{
    auto *button = new QRadioButton(item, this);
    button->setFocusPolicy(Qt::TabFocus);
    // The count before adding is the new id: the first button gets 0, the second 1.
    m_group->addButton(button, m_group->buttons().size());
    // Inserts just before the stretch: with two rows the layout holds three items, so the new
    // button goes in at position 2.
    m_layout->insertWidget(m_layout->count() - 1, button);
    // Shown and placed at once: a layout would do both only when the event
    // loop next runs, and a repaint before that would show an empty list.
    button->show();
    m_layout->activate();
}

void RadioList::clear()
{
    // A copy, because removeButton() changes the group's own list during the loop.
    const auto buttons = m_group->buttons();
    for (QAbstractButton *button : buttons) {
        m_group->removeButton(button);
        delete button;
    }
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
    return static_cast<int>(m_group->buttons().size());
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
    // An index without a button, such as -1, falls through to the clearing below.
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied while it is exclusive.
    if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}
