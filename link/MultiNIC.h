#pragma once

#include <QDialog>
#include <QStringList>

class LanguageDispatcher;
class Mirroring;
class MonitorSizing;
class QLabel;
class QPushButton;
class RadioList;

// The network selection dialog: which local address serves the LAN.
class TfrmMultiNIC : public QDialog
{
    Q_OBJECT
public:
    // Without a dispatcher the dialog stays in English, left to right, as it
    // is when start-up asks before any language is chosen.
    explicit TfrmMultiNIC(QWidget *parent = nullptr, LanguageDispatcher *languages = nullptr,
                          bool rightToLeft = false);

    // The local address list ("address:mask" entries) the next show fills from.
    void setAddressList(const QStringList &entries) { m_entries = entries; }
    // The entry chosen with OK, or -1.
    int chosenIndex() const { return m_chosen; }
    bool isMirrored() const;

    QLabel *Label1;
    RadioList *rgIPs;
    QPushButton *btnOK;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnOKClick();
    void FormAfterMonitorDpiChanged();
    void SiLangRTMultiNICLanguageChanging(int language);

    QStringList m_entries;
    int m_chosen = -1;
    MonitorSizing *m_sizing;
    Mirroring *m_mirroring;
};
