#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class RadioList;

// The network selection dialog: which local address serves the LAN.
class TfrmMultiNIC : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMultiNIC(QWidget *parent = nullptr);

    // The local address list ("address:mask" entries) the next show fills from.
    void setAddressList(const QStringList &entries) { m_entries = entries; }
    // The entry chosen with OK, or -1.
    int chosenIndex() const { return m_chosen; }

    QLabel *Label1;
    RadioList *rgIPs;
    QPushButton *btnOK;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnOKClick();

    QStringList m_entries;
    int m_chosen = -1;
};
