// The output volume word and the channel choices.
#include "core/ChannelChoice.h"
#include "core/VolumeWord.h"

#include <QTest>

namespace {
// Which half of the word a slider move changes. Both builds a new word and does not look at the
// old one.
enum class Change { Left, Right, Both };
} // namespace

// Stands after the unnamed namespace because Q_DECLARE_METATYPE specialises a Qt template and has
// to be used at global scope.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(ChannelChoice)

class TestVolumeWord : public QObject {
    Q_OBJECT
private slots:
    // The right channel is the high 16 bits of the word and the left channel the low 16. A level
    // from 0 to 255 becomes the upper byte of its half and the lower byte becomes zero, so level 1
    // gives 0x0100.
    void sliderLevelIntoWord_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<quint32>("before");
        QTest::addColumn<int>("level");
        QTest::addColumn<quint32>("after");
        // 0x1234 stays as it was, and 0x5678 is replaced whole by 0xFF00, its lower byte included.
        QTest::newRow("left 255 keeps the right half")
            << Change::Left << 0x12345678u << 255 << 0x1234FF00u;
        QTest::newRow("left 0") << Change::Left << 0xFFFFFFFFu << 0 << 0xFFFF0000u;
        QTest::newRow("left 1") << Change::Left << 0u << 1 << 0x00000100u;
        QTest::newRow("right 255 keeps the left half")
            << Change::Right << 0x12345678u << 255 << 0xFF005678u;
        QTest::newRow("right 0") << Change::Right << 0xFFFFFFFFu << 0 << 0x0000FFFFu;
        QTest::newRow("both 0 silences") << Change::Both << 0x12345678u << 0 << 0u;
        QTest::newRow("both 255") << Change::Both << 0u << 255 << 0xFF00FF00u;
        // The word before had the left at full and the right silent. Both halves become 0x8000,
        // and nothing of that ratio remains.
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

    // A gain is the 16-bit half divided by 65535, so only 0xFFFF gives exactly 1.0. The top slider
    // level, 255, stores 0xFF00 and gives 65280 / 65535, about 0.996.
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

    // Each choice is one switch of the two channels and back; only the four stored
    // numbers are choices.
    void channelChoices_data()
    {
        QTest::addColumn<ChannelChoice>("choice");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("左") << ChannelChoice::Left << true << false;
        QTest::newRow("右") << ChannelChoice::Right << false << true;
        QTest::newRow("立") << ChannelChoice::Both << true << true;
        QTest::newRow("静") << ChannelChoice::None << false << false;
    }
    void channelChoices()
    {
        QFETCH(ChannelChoice, choice);
        QFETCH(bool, left);
        QFETCH(bool, right);
        QCOMPARE(channelSwitchOf(choice).left, left);
        QCOMPARE(channelSwitchOf(choice).right, right);
        // The way back has two overloads: a pair of switches always maps to a choice, while a
        // stored int gives an optional because it may match none.
        QCOMPARE(channelChoiceOf(ChannelSwitch{left, right}), choice);
        QCOMPARE(channelChoiceOf(int(choice)), std::optional(choice));
    }

    void otherStoredNumbersAreNoChoice()
    {
        // Zero is refused like the rest: it gives an empty optional and is not read as
        // ChannelChoice::None.
        for (int stored : {-1, 0, 1, 3, 8, 255})
            QVERIFY2(!channelChoiceOf(stored), qPrintable(QString::number(stored)));
    }
};

QTEST_APPLESS_MAIN(TestVolumeWord)
#include "tst_volumeword.moc"
