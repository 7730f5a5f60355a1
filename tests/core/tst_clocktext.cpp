/*
 * Checks small text builders against fixed inputs: the clock line, the contact label with its mail
 * link, and the title made from an executable's name. The clock and title tests run once for each
 * row of their _data function. Expected contact texts are put together from Contact's own values,
 * so these comparisons pin the layout around them, not the values.
 */
#include "core/ApplicationTitle.h"
#include "core/ClockText.h"

#include <QTest>

class TestClockText : public QObject {
    Q_OBJECT
private slots:
    void clock_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("timePart");
        // Month, day, hour, minute and second are all below ten, so a missing leading zero would
        // show.
        QTest::newRow("two-digit fields") << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))
                                          << "2026-03-04 05:06:07";
        QTest::newRow("24-hour clock") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))
                                       << "2026-12-31 23:59:59";
        QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0))
                                  << "2027-01-01 00:00:00";
    }
    void clock()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, timePart);
        // One space stands before QQ here, but three in the label text.
        QCOMPARE(clockText(now), QStringLiteral("E-Mail:") + Contact::address
                                     + QStringLiteral(" QQ:") + Contact::number
                                     + QStringLiteral(" 当前日期:") + timePart);
    }

    void contactLabelAndUrl()
    {
        QCOMPARE(Contact::labelText(),
                 QStringLiteral("E-Mail:") + Contact::address + "   QQ:" + Contact::number);
        QCOMPARE(Contact::mailUrl(), QStringLiteral("mailto:") + Contact::address);
        QVERIFY(Contact::address.endsWith(QStringLiteral("@example.com")));
    }

    void applicationTitle_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "vanto" << "vanto";
        // Cutting at the last dot instead would leave "Vanto.bin".
        QTest::newRow("up to first dot") << "Vanto.bin.old" << "Vanto";
        // The first letter keeps its case: "vanto" stays as it is.
        QTest::newRow("rest lower case") << "VANTO2" << "Vanto2";
        QTest::newRow("renamed copy differs") << "vanto-copy" << "vanto-copy";
    }
    void applicationTitle()
    {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFor(executable), title);
    }
};

QTEST_APPLESS_MAIN(TestClockText)
#include "tst_clocktext.moc"
