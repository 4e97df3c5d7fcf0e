#include "link/MultiNIC.h"

#include "link/LocalAddresses.h"
#include "link/RadioList.h"

#include <QLabel>
#include <QPushButton>

TfrmMultiNIC::TfrmMultiNIC(QWidget *parent)
    : QDialog(parent), Label1(new QLabel(this)), rgIPs(new RadioList(this)), btnOK(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmMultiNIC"));
    setWindowTitle(QStringLiteral("Network Selection"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    setFont(font);
    resize(266, 294);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 233, 73);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QStringLiteral("Quorvane has detected multiple Network Interface Cards.  Please select the one "
                                   "to be used for your LAN.  Usually it will be the first one starting with: 192.168."));

    rgIPs->setObjectName(QStringLiteral("rgIPs"));
    rgIPs->setGeometry(16, 112, 233, 121);
    rgIPs->setTitle(QStringLiteral("IP Addresses"));

    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(88, 248, 75, 25);
    btnOK->setText(QStringLiteral("OK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmMultiNIC::btnOKClick);
}

void TfrmMultiNIC::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmMultiNIC::FormShow()
{
    QStringList addresses;
    for (const QString &entry : m_entries)
        addresses.append(LocalAddresses::addressOf(entry));
    rgIPs->setItems(addresses);
    rgIPs->setSelectedIndex(LocalAddresses::preselected(m_entries));
}

void TfrmMultiNIC::btnOKClick()
{
    m_chosen = rgIPs->selectedIndex();
    accept();
}
