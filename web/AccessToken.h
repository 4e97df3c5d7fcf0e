#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The secret a request shows to be let in: the pages' off loopback, every
// control request everywhere. Compared in constant time, so the answer's
// timing tells nothing of how much of a guess was right.
class AccessToken
{
public:
    AccessToken() = default;
    explicit AccessToken(QByteArray value) : m_value(std::move(value)) {}

    // No token is ever matched: a server given none lets nobody control it.
    bool isSet() const { return !m_value.isEmpty(); }
    bool matches(QByteArrayView given) const;
    const QByteArray &value() const { return m_value; }

private:
    QByteArray m_value;
};
