#pragma once

#include <QString>
#include <Qt>

class LanguageDispatcher;
class SortedTextList;

// What the host dialog reads, and the operations it calls; the probe is its own.
class HostsContext
{
public:
    virtual LanguageDispatcher &languages() = 0;
    virtual Qt::LayoutDirection readingOrder() const = 0;

    // The one host to listen to; empty for all.
    virtual const QString &HostFilter() const = 0;
    virtual void setHostFilter(const QString &host) = 0;
    virtual const SortedTextList &DiscoveredHosts() const = 0;
    virtual void clearDiscoveredHosts() = 0;

protected:
    ~HostsContext() = default;
};
