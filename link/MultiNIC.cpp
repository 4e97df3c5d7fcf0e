/*
 * Asks the operator which local address to use and keeps the answer as an index into the address
 * list. The caller sets that list first; showing the dialog fills the radio items from it, and OK
 * stores the selected row. Rows and list entries share one order, so the row number serves as the
 * entry's index. With a dispatcher, texts and reading direction follow the language; without one,
 * the texts set in the constructor stay.
 */
#include "link/MultiNIC.h"

#include "console/LanguageList.h"
#include "console/Mirroring.h"
#include "console/TranslationComponent.h"
#include "core/Fonts.h"
#include "core/MonitorSizing.h"
#include "link/LocalAddresses.h"
#include "link/RadioList.h"

#include <QLabel>
#include <QPushButton>

TfrmMultiNIC::TfrmMultiNIC(QWidget *parent, LanguageDispatcher *languages, bool rightToLeft)
    : QDialog(parent), Label1(new QLabel(this)), rgIPs(new RadioList(this)), btnOK(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmMultiNIC"));
    setWindowTitle(QStringLiteral("Network Selection"));
    setFont(Fonts::pixelFont(Fonts::SegoeUI, 12));
    resize(266, 294);
    m_sizing = new MonitorSizing(*this, QSize(266, 294), QSize(282, 333));
    connect(m_sizing, &MonitorSizing::densityChanged, this, &TfrmMultiNIC::FormAfterMonitorDpiChanged);
    m_sizing->applyAtCreation();

    Label1->setObjectName(QStringLiteral("Label1"));
    // The substitute for Segoe UI runs wider and needs a fifth line: the label
    // takes it from the free space above the list.
    Label1->setGeometry(16, 16, 233, 92);
    Label1->setWordWrap(true);
    // AlignAbsolute keeps the text at the left edge even in a right-to-left layout, where Qt would
    // otherwise swap AlignLeft to the right.
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop | Qt::AlignAbsolute);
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

    // Created with or without a dispatcher, since isMirrored() reads it in both cases.
    m_mirroring = new Mirroring(*this, rightToLeft);
    if (languages) {
        auto *translations = new TranslationComponent(*languages, QStringLiteral("TfrmMultiNIC"), this);
        connect(translations, &TranslationComponent::languageChanging, this,
                &TfrmMultiNIC::SiLangRTMultiNICLanguageChanging);
        translations->bind(QStringLiteral("Label1"), [this](const QString &text) { Label1->setText(text); });
        translations->bind(QStringLiteral("rgIPs"), [this](const QString &text) { rgIPs->setTitle(text); });
        translations->bind(QStringLiteral("btnOK"), [this](const QString &text) { btnOK->setText(text); });
        translations->link();
    }
}

bool TfrmMultiNIC::isMirrored() const
{
    return m_mirroring->isMirrored();
}

void TfrmMultiNIC::FormAfterMonitorDpiChanged()
{
    m_sizing->applyBaseSize(m_sizing->monitorDpi());
}

void TfrmMultiNIC::SiLangRTMultiNICLanguageChanging(int language)
{
    // Farsi alone asks for mirroring; a change to another language passes false.
    m_mirroring->follow(language == LanguageList::Farsi);
}

void TfrmMultiNIC::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmMultiNIC::FormShow()
{
    QStringList addresses;
    // Shows the address without its mask, one row per entry and none skipped: leaving one out here
    // would shift the rows against m_entries and make chosenIndex() name the wrong address.
    for (const QString &entry : m_entries)
        addresses.append(LocalAddresses::addressOf(entry));
    rgIPs->setItems(addresses);
    // Must follow setItems(), which deletes the old buttons and the selection with them. Each show
    // therefore starts from the preselected entry, or from no selection when that is -1.
    rgIPs->setSelectedIndex(LocalAddresses::preselected(m_entries));
}

void TfrmMultiNIC::btnOKClick()
{
    // This is -1 when no row is selected; the dialog is accepted all the same, so the caller has
    // to check for it.
    m_chosen = rgIPs->selectedIndex();
    accept();
}
