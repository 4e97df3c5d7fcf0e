// The ANSI decoder on POSIX systems: the C library's iconv.
#include "update/AnsiDecoder.h"

#include "core/AppError.h"
#include "update/AnsiCodePage.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Owns one conversion descriptor.
class Converter
{
public:
    explicit Converter(const QByteArray &from) : m_cd(iconv_open("UTF-8", from.constData())) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

} // namespace

QString AnsiDecoder::decode(QByteArrayView bytes) const
{
    Converter converter(AnsiCodePage::converterName(m_codePage));
    if (!converter.valid())
        throw AppError(QStringLiteral("No converter for code page %1").arg(m_codePage));
    if (bytes.isEmpty())
        return QString();

    // No ANSI code page yields more than three UTF-8 bytes per input byte;
    // the buffer still grows should one ever do.
    QByteArray out(bytes.size() * 3 + 16, Qt::Uninitialized);
    qsizetype written = 0;
    const auto grow = [&] { out.resize(out.size() * 2); };
    // Hands out what the converter holds back (one that composes a letter
    // with its accent waits for the accent) and returns it to its start state.
    const auto flush = [&] {
        for (;;) {
            char *outPtr = out.data() + written;
            size_t outLeft = size_t(out.size() - written);
            const size_t rc = iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft);
            written = outPtr - out.data();
            if (rc == size_t(-1) && errno == E2BIG)
                grow();
            else
                return;
        }
    };

    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char *outPtr = out.data() + written;
        size_t outLeft = size_t(out.size() - written);
        const size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        written = outPtr - out.data();
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // EILSEQ (no such character) or EINVAL (a sequence cut off at the
        // end): one replacement character for the first byte, then go on.
        flush();
        while (out.size() - written < qsizetype(sizeof Replacement))
            grow();
        memcpy(out.data() + written, Replacement, sizeof Replacement - 1);
        written += sizeof Replacement - 1;
        ++in;
        --inLeft;
    }
    flush();
    return QString::fromUtf8(out.constData(), written);
}
