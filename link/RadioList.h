#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QScrollArea;
class QVBoxLayout;

// A captioned list of radio items with at most one selected, as the host and
// network dialogs use it. Selection from code emits nothing; a click emits clicked().
// Items that do not fit its box scroll.
class RadioList : public QGroupBox
{
    Q_OBJECT
public:
    explicit RadioList(QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    void addItem(const QString &item);
    // Laid out once for them all, so a long list costs no more than its items.
    void addItems(const QStringList &items);
    void clear();
    QStringList items() const;
    int count() const;
    QString itemText(int index) const;
    void setItemText(int index, const QString &text);

    int selectedIndex() const; // -1 when none
    void setSelectedIndex(int index); // -1 selects none

signals:
    void clicked(int index);

private:
    QButtonGroup *m_group;
    QScrollArea *m_scroll;
    QWidget *m_items;
    QVBoxLayout *m_layout;
    int m_count = 0;
};
