#pragma once

#include <QStringList>

// The machine's local IPv4 addresses, each as "address:mask".
namespace LocalAddresses {

// Loopback and interfaces that are down are skipped, and so are addresses
// whose preferred lifetime has run out; IPv6 is skipped.
QStringList GetIPAddressesAndMasks();

// The entry to preselect: the first whose text contains "192.168.", or -1.
int preselected(const QStringList &entries);

// The address part of an entry, before its first ':'.
QString addressOf(const QString &entry);

} // namespace LocalAddresses
