// The journal of a pending .dat rename on a real directory.
#include "desktop/DatJournalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The tests share one temporary directory, and init() empties its state part before each of them,
// so every test begins without a journal.
class TestDatJournal : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Lies two directories deep, and neither exists at the start of a test, so record() has to
    // create them.
    QString journalPath() const { return m_dir.filePath("state/vanto/Vanto.renames"); }
    // Puts raw bytes at a path without going through DatJournalFile, to set up states it would not
    // write itself. The file closes at the end of the helper, so the bytes can be read once it
    // returns.
    void write(const QString &path, const QByteArray &content)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // A missing file and an empty one both come back as an empty array.
    QByteArray contentsOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden files are listed too, so a temporary file with a leading dot would also show up.
    QStringList filesBeside(const QString &path) const
    {
        return QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    // Qt Test calls this before every test function and every data row. Removing the whole tree
    // also takes away .tmp and .damaged entries left by the test before.
    void init() { QDir(m_dir.filePath("state")).removeRecursively(); }

    void recordsReadsBackAndClears()
    {
        DatJournalFile journal(journalPath());
        QCOMPARE(journal.read().state, DatJournalFile::State::Nothing);
        // Spaces and non-ASCII letters must come through the file unchanged.
        const PendingRename rename{QStringLiteral("/media/卡拉OK 01.dat"),
                                   QStringLiteral("/media/卡拉OK 01.mpeg")};
        QVERIFY(journal.record(rename)); // the directory did not exist yet
        // Masks out the read and write bits of group and others, and none of the four may be set
        // on the new directory.
        QCOMPARE(QFileInfo(QFileInfo(journalPath()).path()).permissions()
                     & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // A second object reads the pair, so it has to come from the disk and not from the memory
        // of the one that recorded it.
        const DatJournalFile::Contents read = DatJournalFile(journalPath()).read();
        QCOMPARE(read.state, DatJournalFile::State::Pending);
        QCOMPARE(read.rename.from, rename.from);
        QCOMPARE(read.rename.to, rename.to);
        journal.clear();
        QVERIFY(!QFile::exists(journalPath()));
        QCOMPARE(journal.read().state, DatJournalFile::State::Nothing);
    }

    void replacesTheWholeFileAndLeavesNoTemporary()
    {
        DatJournalFile journal(journalPath());
        QVERIFY(journal.record({QStringLiteral("/a/long name of a first film.dat"),
                                QStringLiteral("/a/long name of a first film.mpeg")}));
        // This pair is shorter than the first. Written over the old bytes in place, it would leave
        // their tail behind and spoil the JSON.
        QVERIFY(journal.record({QStringLiteral("/b/x.DAT"), QStringLiteral("/b/x.mpeg")}));
        QCOMPARE(journal.read().rename.from, QStringLiteral("/b/x.DAT"));
        QCOMPARE(filesBeside(journalPath()), QStringList{"Vanto.renames"});
    }

    void failedWriteKeepsTheOldJournal()
    {
        DatJournalFile journal(journalPath());
        QVERIFY(journal.record({QStringLiteral("/a/old.dat"), QStringLiteral("/a/old.mpeg")}));
        // The temporary file cannot be made: the write fails before the journal is touched.
        QVERIFY(QDir().mkpath(journalPath() + ".tmp"));
        // record() must report the failure, since the caller may rename only when the pair is
        // really on disk.
        QVERIFY(!journal.record({QStringLiteral("/a/new.dat"), QStringLiteral("/a/new.mpeg")}));
        QCOMPARE(journal.read().rename.from, QStringLiteral("/a/old.dat"));
    }

    void leftoverTemporaryIsIgnored()
    {
        // A crash between writing the temporary file and renaming it over the journal.
        write(journalPath() + ".tmp", "{\"from\":\"/a/half");
        // The journal itself does not exist here, so the half-written pair beside it must count
        // neither as pending nor as damaged. The next record() then has to succeed with that file
        // in its way.
        QCOMPARE(DatJournalFile(journalPath()).read().state, DatJournalFile::State::Nothing);
        DatJournalFile journal(journalPath());
        QVERIFY(journal.record({QStringLiteral("/a/x.dat"), QStringLiteral("/a/x.mpeg")}));
        QCOMPARE(journal.read().state, DatJournalFile::State::Pending);
    }

    // Zero bytes hold no pair that could be lost, so this is Nothing, while the cut JSON of the
    // next test is Damaged.
    void emptyFileMeansNothingPending()
    {
        write(journalPath(), "");
        QCOMPARE(DatJournalFile(journalPath()).read().state, DatJournalFile::State::Nothing);
    }

    // A journal is accepted only as a JSON object whose "from" and "to" are strings, where "from"
    // is a .dat file and "to" is the same path ending in .mpeg.
    void damagedJournalIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"from\":\"/a/x.dat\",\"to\":\"/a/x.mp");
        QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n garbage");
        QTest::newRow("array") << QByteArray("[\"/a/x.dat\",\"/a/x.mpeg\"]");
        QTest::newRow("no target") << QByteArray("{\"from\":\"/a/x.dat\"}");
        QTest::newRow("number") << QByteArray("{\"from\":\"/a/x.dat\",\"to\":7}");
        // This row and the next are well-formed JSON, but the .dat rule could not have made these
        // pairs. Acting on them would rename a file the rule never touched.
        QTest::newRow("not a dat file") << QByteArray("{\"from\":\"/etc/passwd\",\"to\":\"/etc/passwd.mpeg\"}");
        QTest::newRow("another target") << QByteArray("{\"from\":\"/a/x.dat\",\"to\":\"/b/x.mpeg\"}");
    }
    void damagedJournalIsSetAside()
    {
        QFETCH(QByteArray, content);
        write(journalPath(), content);
        DatJournalFile journal(journalPath());
        QCOMPARE(journal.read().state, DatJournalFile::State::Damaged);
        const QString aside = journal.setAside();
        QCOMPARE(aside, journalPath() + ".damaged");
        // The damaged bytes are kept unchanged under the new name, and the journal's own path is
        // free again.
        QCOMPARE(contentsOf(aside), content);
        QCOMPARE(journal.read().state, DatJournalFile::State::Nothing);
    }

    // The title names only the file; the vanto directory is fixed. An unset or relative
    // XDG_STATE_HOME falls back to .local/state in the home directory.
    void pathFollowsTheStateDirectoryAndTitle_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("set") << QByteArray("/srv/state") << "Vanto"
                             << "/srv/state/vanto/Vanto.renames";
        QTest::newRow("another title") << QByteArray("/srv/state") << "Vanto-copy"
                                       << "/srv/state/vanto/Vanto-copy.renames";
        QTest::newRow("unset") << QByteArray() << "Vanto"
                               << home + "/.local/state/vanto/Vanto.renames";
        QTest::newRow("relative") << QByteArray("state") << "Vanto"
                                  << home + "/.local/state/vanto/Vanto.renames";
    }
    void pathFollowsTheStateDirectoryAndTitle()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        // A null array stands for an unset variable, which is not the same as one set to an empty
        // value.
        if (stateHome.isNull())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome);
        const QString path = DatJournalFile::pathFor(title);
        // Set again ahead of the comparison, because a failing QCOMPARE returns at once and would
        // leave this row's value to later tests.
        qputenv("XDG_STATE_HOME", saved);
        QCOMPARE(path, expected);
    }
};

QTEST_APPLESS_MAIN(TestDatJournal)
#include "tst_datjournal.moc"
