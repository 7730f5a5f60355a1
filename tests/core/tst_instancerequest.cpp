/*
 * Checks the message by which one program instance asks something of another: a verb, file paths
 * and an optional activation token. On the wire it is a big-endian count followed by strings, each
 * with its length in front. Whole requests are encoded and decoded again, and cut at each length
 * to see that a partial one is not accepted. Hand-framed bytes then show what decode refuses and
 * when isComplete stops waiting.
 */
#include "core/InstanceRequest.h"

#include <QTest>
#include <QtEndian>

namespace {

// Gives the four bytes of the value, highest first, whatever the host's byte order: 1 becomes 00
// 00 00 01. QByteArray copies them, so the local may go.
QByteArray number(quint32 value)
{
    const quint32 big = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&big), sizeof big);
}

// Strings framed as the wire has them, with a count of our choosing.
QByteArray framed(const QList<QByteArray> &strings, int count = -1)
{
    // A negative count means the true number of strings; another value lets the header disagree
    // with what follows. framed({"open", "/x"}) gives 2, 4, "open", 2, "/x", 18 bytes in all.
    QByteArray bytes = number(count < 0 ? quint32(strings.size()) : quint32(count));
    for (const QByteArray &text : strings)
        bytes += number(quint32(text.size())) + text;
    return bytes;
}

} // namespace

class TestInstanceRequest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("verb");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("token");
        QTest::newRow("restore") << int(InstanceRequest::Verb::Restore) << QStringList() << QString();
        QTest::newRow("the room's address") << int(InstanceRequest::Verb::RequestUrl) << QStringList() << QString();
        QTest::newRow("open one") << int(InstanceRequest::Verb::Open) << QStringList{"/songs/后来.mpg"} << QString();
        // Lengths mark where strings end, so a newline or space in a path needs no escaping.
        QTest::newRow("names with newlines and spaces")
            << int(InstanceRequest::Verb::Open) << QStringList{"/a b/c\nd.mp3", "/卡拉OK/月亮代表我的心.dat"}
            << QString();
        QTest::newRow("restore with a token")
            << int(InstanceRequest::Verb::Restore) << QStringList() << "kwin-4711_TIME123";
        QTest::newRow("open with a token")
            << int(InstanceRequest::Verb::Open) << QStringList{"/songs/a.mpg"} << "e1f2-abcd";
    }
    void roundTrip()
    {
        QFETCH(int, verb);
        QFETCH(QStringList, files);
        QFETCH(QString, token);
        const InstanceRequest request{InstanceRequest::Verb(verb), files, token};
        const QByteArray bytes = request.encoded();
        QVERIFY(InstanceRequest::isComplete(bytes));
        const auto decoded = InstanceRequest::decode(bytes);
        QVERIFY(decoded);
        QCOMPARE(int(decoded->verb), verb);
        QCOMPARE(decoded->files, files);
        QCOMPARE(decoded->activationToken, token);
        // Any part of it short of the whole is no request yet.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
            // The reader relies on both answers: not complete means keep reading, and decode must
            // not make a shorter request out of the first strings.
            QVERIFY(!InstanceRequest::isComplete(bytes.left(cut)));
            QVERIFY(!InstanceRequest::decode(bytes.left(cut)));
        }
    }

    void malformedIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("the old plain text") << QByteArray("restore\n");
        QTest::newRow("no strings") << framed({});
        QTest::newRow("unknown verb") << framed({"delete", "/x"});
        QTest::newRow("open without files") << framed({"open"});
        QTest::newRow("restore with files") << framed({"restore", "/x"});
        QTest::newRow("the room's address with files") << framed({"request-url", "/x"});
        QTest::newRow("relative path") << framed({"open", "songs/x.mpg"});
        QTest::newRow("bad UTF-8") << framed({"open", "/x\xff\xfe.mpg"});
        // The size is given so that the array holds the byte after the NUL too.
        QTest::newRow("NUL inside") << framed({"open", QByteArray("/x\0y", 4)});
        QTest::newRow("trailing bytes") << framed({"open", "/x"}) + "junk";
        QTest::newRow("count too large") << framed({"open"}, int(InstanceRequest::MaxStrings + 1));
        // One string is announced with a length of 0x7fffffff, but four bytes follow.
        QTest::newRow("length that lies") << number(1) + number(0x7fffffff) + "open";
        QTest::newRow("token with a space") << framed({"restore", "activation-token=a b"});
        QTest::newRow("token with a newline") << framed({"open", "activation-token=a\nb", "/x"});
        QTest::newRow("empty token") << framed({"restore", "activation-token="});
        QTest::newRow("token too long")
            << framed({"restore", "activation-token=" + QByteArray(InstanceRequest::MaxTokenLength + 1, 'a')});
        // The token travels as a string between the verb and the files and does not count as a
        // file, so open still lacks a path.
        QTest::newRow("token only, open") << framed({"open", "activation-token=abc"});
        // The path alone is one byte over MaxBytes, before its framing is added.
        QTest::newRow("too big") << framed({"open", "/" + QByteArray(InstanceRequest::MaxBytes, 'a')});
    }
    void malformedIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!InstanceRequest::decode(bytes));
    }

    // Bytes that can never become a request end the wait for more at once.
    void hopelessBytesAreComplete()
    {
        // Complete means that waiting is pointless, not that the request is good: an impossible
        // length or a count of zero answers true, and decode does the refusing.
        QVERIFY(InstanceRequest::isComplete(number(1) + number(0x7fffffff)));
        QVERIFY(InstanceRequest::isComplete(number(0)));
        // The first of two announced strings is whole and the second is still to come, so this can
        // yet become a request.
        QVERIFY(!InstanceRequest::isComplete(number(2) + number(4) + "open"));
    }
};

QTEST_APPLESS_MAIN(TestInstanceRequest)
#include "tst_instancerequest.moc"
