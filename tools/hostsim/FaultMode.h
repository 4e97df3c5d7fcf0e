#pragma once

#include <QString>

// How the update-file server misbehaves on purpose, with its one argument.
class FaultMode
{
public:
    enum class Kind {
        None,
        Refuse,            // stop listening: connections are refused
        DropConnect,       // a full accept queue: connects get no answer at all
        Silent,            // accept, read the request, never answer
        CloseBeforeLength, // send only the first Argument bytes (0-3, default 2) of the length
        CloseMidContent,   // send the length and half of the content, then close
        ZeroLength,        // announce 0 and close
        NegativeLength,    // announce -1, send the content, close
        ExtraBytes,        // send more bytes than announced
        HugeLength,        // announce far more than 16 MiB, send the content, stay open
        Delay,             // wait Argument milliseconds, then answer normally
        Drip,              // answer normally, one byte every Argument milliseconds (default 100)
        BadRecord,         // serve a malformed record of kind Argument
    };

    // "delay 500", "delay:500", "bad-record mode", "none"...; throws
    // std::invalid_argument with a message for people.
    static FaultMode parse(const QString &text);

    Kind kind() const { return m_kind; }
    int number() const { return m_number; }
    const QString &word() const { return m_word; }
    QString text() const;

    // An announced length the client can never be given.
    static constexpr qint32 HugeLengthValue = 0x40000000;

private:
    Kind m_kind = Kind::None;
    int m_number = 0;
    QString m_word;
};
