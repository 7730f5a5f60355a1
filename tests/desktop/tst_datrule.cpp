// The ".dat" rule against real files: rename while current, give back, never replace;
// and the order in which it keeps its journal.
#include "core/PlayerState.h"
#include "desktop/DatJournalFile.h"
#include "desktop/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every effect of the rule in the order it happened: renames and journal changes.
struct EffectLog {
    QStringList events;
    QStringList existing;
    bool renameWorks = true;
    bool journalWorks = true;

    bool rename(const QString &from, const QString &to)
    {
        // Refused renames are logged too. A rename does not change the existing list, so exists()
        // goes on answering for the state at the start of the row.
        events.append(QStringLiteral("rename %1 %2%3").arg(from, to, renameWorks ? "" : " refused"));
        return renameWorks;
    }
    bool exists(const QString &path) const { return existing.contains(path); }
};

// Writes into the same log as the renames, so one list shows the order between the two. It keeps a
// reference, so the log must outlive it.
class RecordingJournal : public DatJournal {
public:
    explicit RecordingJournal(EffectLog &log) : m_log(log) {}
    bool record(const PendingRename &rename) override
    {
        m_log.events.append(QStringLiteral("journal %1 %2%3")
                                .arg(rename.from, rename.to, m_log.journalWorks ? "" : " refused"));
        return m_log.journalWorks;
    }
    void clear() override { m_log.events.append(QStringLiteral("journal cleared")); }

private:
    EffectLog &m_log;
};
} // namespace

class TestDatRule : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The journal has a directory of its own, apart from the media files that the tests create and
    // init() removes.
    QTemporaryDir m_state;
    // Its path is taken from m_state while the object is being constructed, so m_state must stay
    // declared before it.
    DatJournalFile m_journal{m_state.filePath("test.renames")};

    QString path(const QString &name) const { return m_dir.filePath(name); }
    void touch(const QString &name, const QByteArray &content = "x")
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Runs the rule with the real file functions and the real journal. The state carries the
    // pending pair from one call to the next.
    void apply(PlayerState &state)
    {
        applyDatRule(state, Files::renameNoReplace, Files::exists, m_journal);
    }
    void restore(PlayerState &state)
    {
        restoreDatName(state, Files::renameNoReplace, Files::exists, m_journal);
    }

private slots:
    // Clears the media files only. The journal in m_state is not reset between tests.
    void init()
    {
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(path(name));
    }

    void datPlaysUnderMpegNameAndGetsItsNameBack()
    {
        touch("a.dat");
        touch("b.mp3");
        PlayerState state;
        state.CurrentFile = path("a.dat");
        apply(state);
        QCOMPARE(state.CurrentFile, path("a.mpeg"));
        QCOMPARE(state.DatOldName, path("a.dat"));
        QCOMPARE(state.DatNewName, path("a.mpeg"));
        QVERIFY(QFile::exists(path("a.mpeg")));
        QVERIFY(!QFile::exists(path("a.dat")));

        QCOMPARE(m_journal.read().state, DatJournalFile::State::Pending);
        QCOMPARE(m_journal.read().rename.from, path("a.dat"));

        state.CurrentFile = path("b.mp3"); // another file starts
        // Applying the rule gives the earlier name back before it looks at the new file, which is
        // no .dat and so starts no new pair.
        apply(state);
        QCOMPARE(m_journal.read().state, DatJournalFile::State::Nothing);
        QVERIFY(!QFile::exists(m_journal.path()));
        QVERIFY(QFile::exists(path("a.dat")));
        QVERIFY(!QFile::exists(path("a.mpeg")));
        QCOMPARE(state.CurrentFile, path("b.mp3"));
        // Two empty names mean that no pair is pending.
        QVERIFY(state.DatOldName.isEmpty() && state.DatNewName.isEmpty());
    }

    void restoredPairIsNotRetried()
    {
        touch("a.dat");
        PlayerState state;
        state.CurrentFile = path("a.dat");
        apply(state);
        restore(state); // exit
        QVERIFY(QFile::exists(path("a.dat")));
        // Someone later creates a file under the old play name: it stays untouched.
        touch("a.mpeg", "someone else's");
        // The first restore ended the pair, so this one has nothing to give back and must not
        // touch a file that merely bears the old play name.
        restore(state);
        QVERIFY(QFile::exists(path("a.mpeg")));
        QVERIFY(QFile::exists(path("a.dat")));
    }

    void takenMpegNameIsNeverReplaced()
    {
        touch("a.dat", "vcd");
        touch("a.mpeg", "another film");
        PlayerState state;
        state.CurrentFile = path("a.dat");
        apply(state);
        // The film plays under its .dat name instead. With no pair noted, a later restore cannot
        // move the other film to a.dat.
        QCOMPARE(state.CurrentFile, path("a.dat"));
        QVERIFY(state.DatOldName.isEmpty());
        QFile other(path("a.mpeg"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("another film"));
    }

    // The ending is matched in any case, and the old name is kept as it was spelled, so the file
    // becomes B.DAT again and not B.dat.
    void upperCaseDatCountsToo()
    {
        touch("B.DAT");
        PlayerState state;
        state.CurrentFile = path("B.DAT");
        apply(state);
        QCOMPARE(state.CurrentFile, path("B.mpeg"));
        restore(state);
        QVERIFY(QFile::exists(path("B.DAT")));
    }

    // Whatever the outcome, a rename on disk is never without its journal entry.
    void journalIsKeptAroundEachRename_data()
    {
        // Each row sets a start state and lists the exact effects expected, in order. A pending
        // a.dat means that file is on disk as a.mpeg at that moment.
        QTest::addColumn<QString>("pendingFrom"); // a pair still pending, or empty
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("renameWorks");
        QTest::addColumn<bool>("journalWorks");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("playsAs");

        // If the program ends between the two steps, an entry without a rename is left, which can
        // be checked at the next start. In the other order a renamed file would be left with no
        // record of its name.
        QTest::newRow("dat: journal first, then the rename")
            << "" << "a.dat" << QStringList{"a.dat"} << true << true
            << QStringList{"journal a.dat a.mpeg", "rename a.dat a.mpeg"} << "a.mpeg";
        // Clearing comes last for the same reason: until the file has its old name back, the entry
        // is the only record of it on disk.
        QTest::newRow("name given back: journal cleared after")
            << "a.dat" << "b.mp3" << QStringList{"a.mpeg", "b.mp3"} << true << true
            << QStringList{"rename a.mpeg a.dat", "journal cleared"} << "b.mp3";
        QTest::newRow("given back, next dat renamed")
            << "a.dat" << "b.dat" << QStringList{"a.mpeg", "b.dat"} << true << true
            << QStringList{"rename a.mpeg a.dat", "journal cleared", "journal b.dat b.mpeg",
                           "rename b.dat b.mpeg"}
            << "b.mpeg";
        QTest::newRow("not a dat file: journal untouched")
            << "" << "b.mp3" << QStringList{"b.mp3"} << true << true << QStringList{} << "b.mp3";
        // The target is checked before anything is written, so a taken name costs no journal
        // change.
        QTest::newRow("mpeg name taken: journal untouched")
            << "" << "a.dat" << QStringList{"a.dat", "a.mpeg"} << true << true << QStringList{}
            << "a.dat";
        // The entry was written for a rename that never happened, so it is removed and the file
        // plays under its own name.
        QTest::newRow("rename refused: journal emptied again")
            << "" << "a.dat" << QStringList{"a.dat"} << false << true
            << QStringList{"journal a.dat a.mpeg", "rename a.dat a.mpeg refused", "journal cleared"}
            << "a.dat";
        // Without an entry the rename is not even tried.
        QTest::newRow("journal cannot be written: no rename")
            << "" << "a.dat" << QStringList{"a.dat"} << true << false
            << QStringList{"journal a.dat a.mpeg refused"} << "a.dat";
        // a.mpeg still waits for its old name, so the entry stays while b.mp3 plays.
        QTest::newRow("not given back: journal keeps the pair")
            << "a.dat" << "b.mp3" << QStringList{"a.mpeg", "b.mp3"} << false << true
            << QStringList{"rename a.mpeg a.dat refused"} << "b.mp3";
        // The journal holds a single pair, so recording b.dat overwrites the entry of a.dat. When
        // b.dat is refused too, clearing would lose a.dat, which is still renamed on disk, so its
        // pair is written again.
        QTest::newRow("not given back, next dat refused: journal back to the old pair")
            << "a.dat" << "b.dat" << QStringList{"a.mpeg", "b.dat"} << false << true
            << QStringList{"rename a.mpeg a.dat refused", "journal b.dat b.mpeg",
                           "rename b.dat b.mpeg refused", "journal a.dat a.mpeg"}
            << "b.dat";
    }
    void journalIsKeptAroundEachRename()
    {
        QFETCH(QString, pendingFrom);
        QFETCH(QString, current);
        QFETCH(QStringList, existing);
        QFETCH(bool, renameWorks);
        QFETCH(bool, journalWorks);
        QFETCH(QStringList, events);
        QFETCH(QString, playsAs);

        // The values follow the order of the fields in EffectLog, so reordering those fields would
        // swap the two flags here.
        EffectLog log{{}, existing, renameWorks, journalWorks};
        RecordingJournal journal(log);
        PlayerState state;
        // Sets the pair directly, as an earlier run of the rule would have left it. The name is
        // copied first because replace() changes the string it is called on.
        if (!pendingFrom.isEmpty()) {
            state.DatOldName = pendingFrom;
            state.DatNewName = QString(pendingFrom).replace(".dat", ".mpeg");
        }
        state.CurrentFile = current;
        // Both functions work on the log alone, so no file is touched and failures can be chosen
        // per row.
        applyDatRule(
            state, [&](const QString &from, const QString &to) { return log.rename(from, to); },
            [&](const QString &path) { return log.exists(path); }, journal);
        // Compares the whole list, so an extra or missing step fails as well as a wrong order.
        QCOMPARE(log.events, events);
        QCOMPARE(state.CurrentFile, playsAs);
    }

    void renameNoReplace_data()
    {
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("free name") << false << true;
        QTest::newRow("taken name") << true << false;
    }
    void renameNoReplace()
    {
        QFETCH(bool, targetExists);
        QFETCH(bool, renamed);
        touch("from");
        if (targetExists)
            touch("to", "keep");
        QCOMPARE(Files::renameNoReplace(path("from"), path("to")), renamed);
        // The source goes away only when the rename succeeded. The target exists either way, as
        // the moved file or as the one that was there before.
        QCOMPARE(QFile::exists(path("from")), !renamed);
        QVERIFY(QFile::exists(path("to")));
    }
};

QTEST_APPLESS_MAIN(TestDatRule)
#include "tst_datrule.moc"
