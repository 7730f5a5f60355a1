/*
 * Checks two helpers that shape error text for the user. The tests are table driven: Qt Test runs
 * a slot once for each row its _data partner adds, and the slot fetches that row's columns by
 * name. One pair feeds messages to errorBoxText, the other feeds an error code and the system's
 * own text to fileWriteReason.
 */
#include "core/ErrorText.h"

#include <QTest>

class TestErrorText : public QObject {
    Q_OBJECT
private slots:
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a stop") << "No MCI device open" << "No MCI device open.";
        QTest::newRow("closing paren unchanged") << "List index out of bounds (-1)"
                                                 << "List index out of bounds (-1)";
        QTest::newRow("already a stop") << "Done." << "Done.";
        QTest::newRow("digit sorts after dot") << "code 5" << "code 5.";
        QTest::newRow("chinese sorts after dot") << QStringLiteral("无法打开文件")
                                                 << QStringLiteral("无法打开文件.");
        // What counts is how the last character sorts against the full stop, U+002E: a dash is
        // U+002D and stays bare, while the digit 5, U+0035, gets a stop.
        QTest::newRow("dash sorts before dot") << "a-" << "a-";
        QTest::newRow("empty") << "" << "";
    }
    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    void fileWriteReason_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no space") << int(QFileDevice::ResourceError) << "No space left on device"
                                  << QStringLiteral("磁盘已满 (No space left on device)");
        QTest::newRow("other write error") << int(QFileDevice::WriteError) << "Input/output error"
                                           << "Input/output error";
        QTest::newRow("cannot open") << int(QFileDevice::OpenError) << "Permission denied" << "Permission denied";
    }
    void fileWriteReason()
    {
        QFETCH(int, error);
        QFETCH(QString, systemText);
        QFETCH(QString, reason);
        // The leading :: is needed, as the plain name would find this slot, which takes no
        // arguments.
        QCOMPARE(::fileWriteReason(QFileDevice::FileError(error), systemText), reason);
    }
};

QTEST_APPLESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
