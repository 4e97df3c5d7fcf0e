#include "web/AccessToken.h"

bool AccessToken::matches(QByteArrayView given) const
{
    // Only the length shows, and the settings make every token the same length.
    if (m_value.isEmpty() || given.size() != m_value.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < m_value.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ m_value[i]);
    return difference == 0;
}
