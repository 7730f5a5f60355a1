// The import dialog reads what a file is on a worker: while a reading hangs, the dialog
// keeps running; a reading shows once it comes, the refusal of a damaged table as well;
// and one for a file name chosen before the last one, coming late, is not shown.
#include "library/LibraryImport.h"
#include "tests/support/ParadoxFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"
#include "ui/ImportDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using ParadoxFixtures::gbk;

class TestImportDialog : public QObject {
    Q_OBJECT
    TestEnvironment m_environment;
    QTemporaryDir m_dir;

    QString book()
    {
        const QString file = m_dir.filePath("play.DB");
        if (!QFile::exists(file)
            && !ParadoxFixtures::write(file, ParadoxFixtures::songFields(),
                                       {{"00012", gbk("00012-后来.mpg"), gbk("国语"), gbk("刘若英"), {},
                                         gbk("D:\\歌曲\\国语\\00012-后来.mpg")},
                                        {"00013", gbk("00013-朋友.dat"), gbk("国语"), gbk("周华健"), {},
                                         gbk("E:\\其它\\00013-朋友.dat")}},
                                       437))
            qFatal("pxlib could not write %s", qPrintable(file));
        return file;
    }

    static QLabel *hint(const ImportDialog &dialog)
    {
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->wordWrap())
                return label;
        qFatal("the dialog has no hint");
    }

private slots:
    void readingThatHangsLeavesTheDialogRunning()
    {
        QSemaphore hanging;
        std::atomic<bool> onGuiThread = false;
        const QString slow = m_dir.filePath("slow.DB");
        QObject fence;
        std::atomic<bool> slowThreadEnded = false;
        ImportDialog dialog(nullptr, [&](const QString &file, const QString &codePage) {
            onGuiThread = onGuiThread || QThread::currentThread() == qApp->thread();
            if (file != slow)
                return LibraryImport::preview(file, codePage);
            // As a file on a server that does not answer; given up on only so that a
            // reading on the GUI thread fails the test instead of hanging it.
            hanging.tryAcquire(1, Waits::eventMs);
            // Its thread ends after the reading is handed back: past that it has come.
            connect(QThread::currentThread(), &QThread::finished, &fence, [&] { slowThreadEnded = true; });
            LibraryImport::Preview preview;
            preview.records = 999;
            preview.firstPath = "Z:\\stale\\a.mpg";
            return preview;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        dialog.choose(slow);
        bool fired = false;
        QTimer::singleShot(0, &dialog, [&] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, Waits::eventMs);
        QVERIFY2(hint(dialog)->text().contains("正在读取"), qPrintable(hint(dialog)->text()));
        auto *mapping = dialog.findChild<QTableWidget *>();
        QTest::keyClicks(dialog.findChild<QLineEdit *>(), "x");
        QCOMPARE(dialog.findChild<QLineEdit *>()->text(), slow + "x");

        // A later file is read while the first still hangs, and shown.
        dialog.choose(book());
        QTRY_VERIFY2_WITH_TIMEOUT(hint(dialog)->text().contains("共 2 条记录"), qPrintable(hint(dialog)->text()),
                                  Waits::eventMs);
        QVERIFY(hint(dialog)->text().contains(QStringLiteral("D:\\歌曲\\国语\\00012-后来.mpg")));
        QCOMPARE(mapping->item(0, 0)->text(), QStringLiteral("D:\\歌曲"));

        // The first reading comes at last: too late to be shown.
        hanging.release();
        QTRY_VERIFY_WITH_TIMEOUT(slowThreadEnded, Waits::eventMs);
        QVERIFY2(hint(dialog)->text().contains("共 2 条记录"), qPrintable(hint(dialog)->text()));
        QCOMPARE(mapping->item(0, 0)->text(), QStringLiteral("D:\\歌曲"));
        QVERIFY(!onGuiThread);
    }

    // pxlib read such a table for ever, on the GUI thread.
    void damagedTableIsRefusedInTheHint()
    {
        const QString damaged = m_dir.filePath("self.DB");
        QVERIFY(ParadoxFixtures::writeWithNextBlock(book(), damaged, 1, 1));
        ImportDialog dialog;
        dialog.show();
        dialog.choose(damaged);
        QTRY_VERIFY2_WITH_TIMEOUT(hint(dialog)->text().contains("数据块链在第 1 块绕成了圈"),
                                  qPrintable(hint(dialog)->text()), Waits::eventMs);
        QVERIFY(hint(dialog)->text().contains(damaged));
    }
};

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
