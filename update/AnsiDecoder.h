#pragma once

#include <QByteArrayView>
#include <QString>

// Text in one of Windows' ANSI code pages, decoded by the platform's
// converter: the C library's iconv on POSIX systems (AnsiDecoderPosix.cpp).
// A byte that does not decode becomes U+FFFD and decoding goes on.
class AnsiDecoder
{
public:
    explicit AnsiDecoder(int codePage) : m_codePage(codePage) {}

    int codePage() const { return m_codePage; }
    // Raises AppError only when the C library has no converter for the code page.
    QString decode(QByteArrayView bytes) const;

private:
    int m_codePage;
};
