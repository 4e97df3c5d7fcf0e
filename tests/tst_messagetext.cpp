/*
 * Table-driven Qt Test cases that pin how MessageText turns a raw datagram into text, fields and a
 * kind, and how it splits text at bars. QTest runs a test slot once per row that the slot's _data
 * function adds, and the row's values are fetched by column name. Rows for datagrams either expect
 * a drop, which ends the check early, or give the exact text, field list and kind. The splitting
 * rows call the static splitter directly, so a failure there points at splitting rather than at
 * trimming or marker handling.
 */
#include "link/MessageText.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Kind = MessageText::Kind;

Q_DECLARE_METATYPE(MessageText::Kind)

class tst_MessageText : public QObject
{
    Q_OBJECT
private slots:
    // QTest pairs a data function with its test by the _data suffix, so the two names have to
    // change together.
    void readsDatagram_data();
    void readsDatagram();
    void splitsFields_data();
    void splitsFields();
};

namespace {
// The fixed parts take 11 bytes, 9 for the prefix with its bar and 2 for the bar and marker, so
// size must be at least 11. For 8192 the name gets 8181 bytes.
QByteArray sized(qsizetype size)
{
    // "TARNWELL|" + name + "|^", as long as asked.
    return "TARNWELL|" + QByteArray(size - 11, 'x') + "|^";
}
} // namespace

void tst_MessageText::readsDatagram_data()
{
    // Values streamed into a row must follow this column order and these types. That is why the
    // datagrams carry the _ba suffix: a plain literal would be stored as a QString.
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<Kind>("kind");

    const QString update = u"UPDATE|7|Pool-A|1|10.0.0.5"_s;
    const QStringList updateFields{u"UPDATE"_s, u"7"_s, u"Pool-A"_s, u"1"_s, u"10.0.0.5"_s};
    // For a dropped datagram the last three values only fill the row, since the test returns
    // before it fetches them.
    auto dropped = [](const char *name, const QByteArray &datagram) {
        QTest::newRow(name) << datagram << true << QString() << QStringList() << Kind::Other;
    };

    QTest::newRow("notification") << "UPDATE|7|Pool-A|1|10.0.0.5|^"_ba << false << update << updateFields
                                  << Kind::UpdateNotification;
    QTest::newRow("CR LF after the marker") << "UPDATE|7|Pool-A|1|10.0.0.5|^\r\n"_ba << false << update
                                            << updateFields << Kind::UpdateNotification;
    // The explicit length keeps the NUL bytes, because a QByteArray built from a bare literal
    // stops at the first one. Here 28 bytes run up to the marker and 5 follow it.
    QTest::newRow("NUL and spaces after the marker")
        << QByteArray("UPDATE|7|Pool-A|1|10.0.0.5|^ \0\0  ", 33) << false << update << updateFields
        << Kind::UpdateNotification;
    QTest::newRow("controls before the text") << "\t\r\n\x01 UPDATE|7|Pool-A|1|10.0.0.5|^"_ba << false << update
                                              << updateFields << Kind::UpdateNotification;
    QTest::newRow("byte order mark at the start is no part of the text")
        << "\xEF\xBB\xBFUPDATE|7|Pool-A|1|10.0.0.5|^"_ba << false << update << updateFields
        << Kind::UpdateNotification;
    dropped("no end marker", "UPDATE|7|Pool-A|1|10.0.0.5|"_ba);
    dropped("text after the marker", "UPDATE|7|Pool-A|1|10.0.0.5|^x"_ba);
    // Trimming covers the space and control bytes below it, but not 0x7F, so this datagram does
    // not end in a marker.
    dropped("DEL after the marker is not trimmed", "UPDATE|7|Pool-A|1|10.0.0.5|^\x7f"_ba);
    dropped("undecodable byte after the marker", "UPDATE|7|Pool-A|1|10.0.0.5|^\xff"_ba);
    dropped("bare HELLO", "HELLO"_ba);
    dropped("empty datagram", QByteArray());
    dropped("only spaces and controls", QByteArray(" \r\n\0\t", 5));
    QTest::newRow("marker without a bar before it") << "UPDATE|7|Pool-A|1|10.0.0.5^"_ba << false << update
                                                    << updateFields << Kind::UpdateNotification;
    // The ending decides where the cut falls. With "|^" at the end, the first "|^" anywhere ends
    // the text, so the rest after "UPDATE|7" is lost.
    QTest::newRow("ends with bar-marker: cut at the first bar-marker")
        << "UPDATE|7|^Pool-A|1|10.0.0.5|^"_ba << false << u"UPDATE|7"_s << QStringList{u"UPDATE"_s, u"7"_s}
        << Kind::UpdateNotification;
    QTest::newRow("ends with bar-marker: a lone marker before it stays")
        << "UPDATE|7^8|Pool-A|1|10.0.0.5|^"_ba << false << u"UPDATE|7^8|Pool-A|1|10.0.0.5"_s
        << QStringList{u"UPDATE"_s, u"7^8"_s, u"Pool-A"_s, u"1"_s, u"10.0.0.5"_s} << Kind::UpdateNotification;
    // With no bar before the final marker, the first "^" of any sort ends the text.
    QTest::newRow("ends with a lone marker: text between the first and the last is lost")
        << "UPDATE|7|Pool-A^lost|1|10.0.0.5^"_ba << false << u"UPDATE|7|Pool-A"_s
        << QStringList{u"UPDATE"_s, u"7"_s, u"Pool-A"_s} << Kind::UpdateNotification;
    // This ends in "^^", not "|^", so the lone-marker rule applies: the cut is at the first "^",
    // and the bar before it stays and yields an empty third field.
    QTest::newRow("doubled marker keeps the bar") << "UPDATE|7|^^"_ba << false << u"UPDATE|7|"_s
                                                  << QStringList{u"UPDATE"_s, u"7"_s, QString()}
                                                  << Kind::UpdateNotification;
    // Five bars stand before the marker, and the last belongs to the ending. The four that remain
    // separate five fields.
    QTest::newRow("empty fields count") << "UPDATE|||||^"_ba << false << u"UPDATE||||"_s
                                        << QStringList{u"UPDATE"_s, QString(), QString(), QString(), QString()}
                                        << Kind::UpdateNotification;
    QTest::newRow("empty last field after a final bar") << "UPDATE|7||^"_ba << false << u"UPDATE|7|"_s
                                                        << QStringList{u"UPDATE"_s, u"7"_s, QString()}
                                                        << Kind::UpdateNotification;
    // An empty text still counts as a message when a marker was found, unlike the datagram of only
    // spaces and controls above, which is dropped.
    QTest::newRow("marker alone: no fields") << "^"_ba << false << QString() << QStringList() << Kind::Other;
    QTest::newRow("bar-marker alone: no fields") << "|^"_ba << false << QString() << QStringList() << Kind::Other;
    QTest::newRow("empty field 0") << "|UPDATE|^"_ba << false << u"|UPDATE"_s
                                   << QStringList{QString(), u"UPDATE"_s} << Kind::Other;
    QTest::newRow("kind compared with letter case") << "update|7|Pool-A|1|10.0.0.5|^"_ba << false
                                                    << u"update|7|Pool-A|1|10.0.0.5"_s
                                                    << QStringList{u"update"_s, u"7"_s, u"Pool-A"_s, u"1"_s,
                                                                   u"10.0.0.5"_s}
                                                    << Kind::Other;
    QTest::newRow("kind compared exactly") << "UPDATE |7|^"_ba << false << u"UPDATE |7"_s
                                           << QStringList{u"UPDATE "_s, u"7"_s} << Kind::Other;
    QTest::newRow("HELLO with a marker is of no kind") << "HELLO|^"_ba << false << u"HELLO"_s
                                                       << QStringList{u"HELLO"_s} << Kind::Other;
    QTest::newRow("host announcement") << "TARNWELL|Pool-A|x|^\r\n"_ba << false << u"TARNWELL|Pool-A|x"_s
                                       << QStringList{u"TARNWELL"_s, u"Pool-A"_s, u"x"_s}
                                       << Kind::HostAnnouncement;
    QTest::newRow("UTF-8 decoded") << "TARNWELL|Z\xC3\xBCrich|^"_ba << false << u"TARNWELL|Z\u00FCrich"_s
                                   << QStringList{u"TARNWELL"_s, u"Z\u00FCrich"_s} << Kind::HostAnnouncement;
    // 0xFF can't occur in UTF-8, and 0xC3 needs a continuation byte that "(" is not. Each gives
    // one U+FFFD, and the "(" survives.
    QTest::newRow("undecodable bytes become replacement characters")
        << "TARNWELL|A\xFF\xC3(B|^"_ba << false << u"TARNWELL|A\uFFFD\uFFFD(B"_s
        << QStringList{u"TARNWELL"_s, u"A\uFFFD\uFFFD(B"_s} << Kind::HostAnnouncement;
    QTest::newRow("NUL inside the text stays") << QByteArray("TARNWELL|A\0B|^", 14) << false
                                               << u"TARNWELL|A\0B"_s << QStringList{u"TARNWELL"_s, u"A\0B"_s}
                                               << Kind::HostAnnouncement;
    // Same length as the filler that sized(8192) makes, so the two rows below sit on either side
    // of the size limit.
    const QString longName(8192 - 11, u'x');
    QTest::newRow("8192 bytes are taken") << sized(8192) << false << u"TARNWELL|"_s + longName
                                          << QStringList{u"TARNWELL"_s, longName} << Kind::HostAnnouncement;
    dropped("8193 bytes are dropped", sized(8193));
}

void tst_MessageText::readsDatagram()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, dropped);
    const std::optional<MessageText> message = MessageText::fromDatagram(datagram);
    // A mismatch leaves the function here, so the message is not dereferenced below when it is
    // unexpectedly empty.
    QCOMPARE(!message.has_value(), dropped);
    if (dropped)
        return;
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(Kind, kind);
    QCOMPARE(message->text(), text);
    QCOMPARE(message->fields(), fields);
    QCOMPARE(message->kind(), kind);
    // One past the last index must give an empty string instead of failing; for a message without
    // fields that is index 0.
    QCOMPARE(message->field(fields.size()), QString());
}

void tst_MessageText::splitsFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    // Differs from QString::split, which returns one empty string for empty text.
    QTest::newRow("empty text has no fields") << QString() << QStringList();
    QTest::newRow("one field") << u"UPDATE"_s << QStringList{u"UPDATE"_s};
    QTest::newRow("a lone bar is two empty fields") << u"|"_s << QStringList{QString(), QString()};
    QTest::newRow("empty fields between and at the end")
        << u"UPDATE||a|"_s << QStringList{u"UPDATE"_s, QString(), u"a"_s, QString()};
    QTest::newRow("spaces stay") << u" a | b "_s << QStringList{u" a "_s, u" b "_s};
}

void tst_MessageText::splitsFields()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QCOMPARE(MessageText::splitFields(text), fields);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_MessageText)
#include "tst_messagetext.moc"
