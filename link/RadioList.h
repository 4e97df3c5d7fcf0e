#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

// A captioned list of radio items with at most one selected, as the host and
// network dialogs use it. Selection from code emits nothing; a click emits clicked().
class RadioList : public QGroupBox
{
    Q_OBJECT
public:
    explicit RadioList(QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    void addItem(const QString &item);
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
    QVBoxLayout *m_layout;
};
