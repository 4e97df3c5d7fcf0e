#include "core/OperatorDialogs.h"

#include "core/LogCategories.h"
#include "core/TerminationSignals.h"
#include "link/MultiNIC.h"

#include <QMessageBox>

bool OperatorDialogs::run(QDialog &dialog)
{
    if (m_termination) {
        if (m_termination->requested())
            return false;
        QObject::connect(m_termination, &TerminationSignals::terminationRequested, &dialog, &QDialog::reject);
    }
    if (const auto *box = qobject_cast<const QMessageBox *>(&dialog))
        qCInfo(lcUi).noquote() << "start-up box:" << box->text();
    dialog.exec();
    return !(m_termination && m_termination->requested());
}

void OperatorDialogs::showCriticalError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    run(box);
}

void OperatorDialogs::showStartupFailure(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvane"), text, QMessageBox::Ok);
    // The operator may copy the paths and the system's words from it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    run(box);
}

void OperatorDialogs::showAlreadyRunning(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvane"), text, QMessageBox::Ok);
    run(box);
}

int OperatorDialogs::chooseNetworkAddress(const QStringList &entries)
{
    TfrmMultiNIC dialog;
    dialog.setAddressList(entries);
    if (!run(dialog))
        return -1;
    return dialog.result() == QDialog::Accepted ? dialog.chosenIndex() : -1;
}
