#include "core/OperatorDialogs.h"

#include "link/MultiNIC.h"

#include <QMessageBox>

void OperatorDialogs::showCriticalError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}

void OperatorDialogs::showStartupFailure(const QList<CrashReport> &reports)
{
    QString text = QStringLiteral("Quorvane could not start.");
    for (const CrashReport &report : reports)
        text += QStringLiteral("\n\n%1: %2").arg(report.where, report.text);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}

int OperatorDialogs::chooseNetworkAddress(const QStringList &entries)
{
    TfrmMultiNIC dialog;
    dialog.setAddressList(entries);
    dialog.exec();
    return dialog.result() == QDialog::Accepted ? dialog.chosenIndex() : -1;
}
