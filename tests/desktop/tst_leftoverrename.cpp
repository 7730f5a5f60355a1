// Start-up mends what a run that ended without giving a .dat name back left behind:
// real files, a real journal.
#include "desktop/DatJournalFile.h"
#include "desktop/LeftoverRename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Each test plays a start-up after a run that left its journal behind. Media files and state live
// under one temporary directory that is new for every row.
class TestLeftoverRename : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    QString media(const QString &name) const { return m_dir->filePath("media/" + name); }
    void touch(const QString &name)
    {
        QFile file(media(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8()); // each file says which it was
    }
    // Sorted by name, so the result can be compared directly with the lists in the rows, which are
    // in the same order.
    QStringList mediaFiles() const
    {
        return QDir(m_dir->filePath("media")).entryList(QDir::Files, QDir::Name);
    }
    QByteArray contentsOf(const QString &name) const
    {
        QFile file(media(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_dir->filePath("media")));
        // DatJournalFile::pathFor() reads this variable, so it has to be set before a test asks
        // for a path. It also keeps the tests away from the user's own journals.
        qputenv("XDG_STATE_HOME", m_dir->filePath("state").toUtf8());
    }

    void leftoverRenameAtStart_data()
    {
        // The run under test is always "Vanto"; "told" says whether mending must return a message
        // for the user.
        QTest::addColumn<QString>("journalTitle"); // whose run left the journal
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("told");

        QTest::newRow("mpeg left, dat free: name given back")
            << "Vanto" << QStringList{"x.mpeg"} << QStringList{"x.dat"} << false;
        // Neither file can be renamed without replacing the other, so both stay and the message
        // names them.
        QTest::newRow("both names taken: both left, said once")
            << "Vanto" << QStringList{"x.dat", "x.mpeg"} << QStringList{"x.dat", "x.mpeg"} << true;
        QTest::newRow("mpeg gone: nothing renamed, said once")
            << "Vanto" << QStringList{} << QStringList{} << true;
        QTest::newRow("another title's journal: untouched")
            << "Vanto-copy" << QStringList{"x.mpeg"} << QStringList{"x.mpeg"} << false;
    }
    void leftoverRenameAtStart()
    {
        QFETCH(QString, journalTitle);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, told);
        for (const QString &name : before)
            touch(name);
        // For the title "Vanto" this is the same file as the one opened next, so a change made
        // through one object is seen by the other.
        DatJournalFile left(DatJournalFile::pathFor(journalTitle));
        QVERIFY(left.record({media("x.dat"), media("x.mpeg")}));

        DatJournalFile mine(DatJournalFile::pathFor("Vanto"));
        const QString said = mendLeftoverRename(mine);
        QCOMPARE(mediaFiles(), after);
        if (after == QStringList{"x.dat"})
            QCOMPARE(contentsOf("x.dat"), QByteArray("x.mpeg")); // the file itself, renamed
        // A file that kept its name must also keep its content, which shows that neither of two
        // clashing files was written over the other.
        for (const QString &name : after)
            if (before.contains(name))
                QCOMPARE(contentsOf(name), name.toUtf8());
        QCOMPARE(!said.isEmpty(), told);
        if (told) {
            QVERIFY2(said.contains(media("x.dat")) && said.contains(media("x.mpeg")),
                     qPrintable(said));
        }
        // The entry is dropped even when nothing could be renamed. That is what keeps the message
        // from coming back at the next start.
        QCOMPARE(mine.read().state, DatJournalFile::State::Nothing);
        QCOMPARE(mendLeftoverRename(mine), QString()); // never said twice
        QCOMPARE(mediaFiles(), after);
        // The other copy's journal waits for that copy's own next start.
        QCOMPARE(left.read().state, journalTitle == "Vanto" ? DatJournalFile::State::Nothing
                                                            : DatJournalFile::State::Pending);
    }

    void damagedJournalIsSaidOnceAndSetAside()
    {
        DatJournalFile journal(DatJournalFile::pathFor("Vanto"));
        // Recording a good pair first creates the directories, and the file is then cut down to
        // broken JSON.
        QVERIFY(journal.record({media("x.dat"), media("x.mpeg")}));
        QFile file(journal.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"from\":");
        // Closing writes out the buffered bytes, so the mending below reads the damaged content.
        file.close();
        touch("x.mpeg");

        const QString said = mendLeftoverRename(journal);
        QVERIFY2(said.contains(journal.path() + ".damaged"), qPrintable(said));
        QVERIFY(QFile::exists(journal.path() + ".damaged"));
        // The damaged file has moved away, so the second start finds no journal and stays quiet.
        QCOMPARE(mendLeftoverRename(journal), QString());
        QCOMPARE(mediaFiles(), QStringList{"x.mpeg"}); // nothing renamed on a guess
    }
};

QTEST_APPLESS_MAIN(TestLeftoverRename)
#include "tst_leftoverrename.moc"
