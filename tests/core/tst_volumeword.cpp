// The output volume word and the channel command texts.
#include "core/ChannelCommand.h"
#include "core/VolumeWord.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<ChannelSwitch>)

namespace {
enum class Change { Left, Right, Both };

std::optional<ChannelSwitch> channels(bool left, bool right)
{
    return ChannelSwitch{left, right};
}
} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(ChannelSwitch)

class TestVolumeWord : public QObject {
    Q_OBJECT
private slots:
    void sliderLevelIntoWord_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<quint32>("before");
        QTest::addColumn<int>("level");
        QTest::addColumn<quint32>("after");
        QTest::newRow("left 255 keeps the right half")
            << Change::Left << 0x12345678u << 255 << 0x1234FF00u;
        QTest::newRow("left 0") << Change::Left << 0xFFFFFFFFu << 0 << 0xFFFF0000u;
        QTest::newRow("left 1") << Change::Left << 0u << 1 << 0x00000100u;
        QTest::newRow("right 255 keeps the left half")
            << Change::Right << 0x12345678u << 255 << 0xFF005678u;
        QTest::newRow("right 0") << Change::Right << 0xFFFFFFFFu << 0 << 0x0000FFFFu;
        QTest::newRow("both 0 silences") << Change::Both << 0x12345678u << 0 << 0u;
        QTest::newRow("both 255") << Change::Both << 0u << 255 << 0xFF00FF00u;
        QTest::newRow("both 128 forgets the balance")
            << Change::Both << 0x0000FFFFu << 128 << 0x80008000u;
    }
    void sliderLevelIntoWord()
    {
        QFETCH(Change, change);
        QFETCH(quint32, before);
        QFETCH(int, level);
        QFETCH(quint32, after);
        const quint32 word = change == Change::Left    ? VolumeWord::withLeft(before, level)
                             : change == Change::Right ? VolumeWord::withRight(before, level)
                                                       : VolumeWord::bothChannels(level);
        QCOMPARE(word, after);
    }

    void halvesAsGains_data()
    {
        QTest::addColumn<quint32>("word");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::newRow("full") << 0xFFFFFFFFu << 1.0 << 1.0;
        QTest::newRow("silent") << 0u << 0.0 << 0.0;
        QTest::newRow("left only") << 0x0000FFFFu << 1.0 << 0.0;
        QTest::newRow("right only") << 0xFFFF0000u << 0.0 << 1.0;
        QTest::newRow("slider 128") << 0x80008000u << 0x8000 / 65535.0 << 0x8000 / 65535.0;
        QTest::newRow("slider 255") << 0xFF00FF00u << 0xFF00 / 65535.0 << 0xFF00 / 65535.0;
    }
    void halvesAsGains()
    {
        QFETCH(quint32, word);
        QFETCH(double, left);
        QFETCH(double, right);
        QCOMPARE(VolumeWord::leftGain(word), left);
        QCOMPARE(VolumeWord::rightGain(word), right);
    }

    void channelCommands_data()
    {
        QTest::addColumn<ChannelSwitch>("before");
        QTest::addColumn<QString>("command");
        QTest::addColumn<std::optional<ChannelSwitch>>("after");
        const ChannelSwitch both{true, true};
        const ChannelSwitch none{false, false};
        QTest::newRow("all off") << both << "set all audio all off" << channels(false, false);
        QTest::newRow("all on") << none << "set all audio all on" << channels(true, true);
        QTest::newRow("left on keeps right off")
            << none << "set all audio left on" << channels(true, false);
        QTest::newRow("right on keeps left off")
            << none << "set all audio right on" << channels(false, true);
        QTest::newRow("left off keeps right on")
            << both << "set all audio left off" << channels(false, true);
        QTest::newRow("case and blanks") << none << "  SET all  Audio   LEFT On "
                                         << channels(true, false);
        QTest::newRow("unknown channel") << both << "set all audio centre off"
                                         << std::optional<ChannelSwitch>();
        QTest::newRow("unknown state") << both << "set all audio all mute"
                                       << std::optional<ChannelSwitch>();
        QTest::newRow("other device") << both << "set cd audio all off"
                                      << std::optional<ChannelSwitch>();
        QTest::newRow("trailing word") << both << "set all audio all off now"
                                       << std::optional<ChannelSwitch>();
        QTest::newRow("empty") << both << "" << std::optional<ChannelSwitch>();
    }
    void channelCommands()
    {
        QFETCH(ChannelSwitch, before);
        QFETCH(QString, command);
        QFETCH(std::optional<ChannelSwitch>, after);
        const std::optional<ChannelSwitch> result = applyChannelCommand(before, command);
        QCOMPARE(result.has_value(), after.has_value());
        if (after) {
            QCOMPARE(result->left, after->left);
            QCOMPARE(result->right, after->right);
        }
    }
};

QTEST_APPLESS_MAIN(TestVolumeWord)
#include "tst_volumeword.moc"
