// The ".dat" rule against real files: rename while current, give back, never replace.
#include "core/PlayerState.h"
#include "platform/Files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs applyDatRule and restoreDatName on real files in one temporary directory that the tests
// share. Each test puts a path in PlayerState::CurrentFile, applies the rule, then checks both the
// state and the disk. DatOldName and DatNewName carry the pending rename from one call to the
// next, so a test has to keep using the same state object.
class TestDatRule : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Returns void because QVERIFY leaves a function with a bare return. The file closes at the
    // end of the scope, so its content is written before a test renames it.
    void touch(const QString &name, const QByteArray &content = "x")
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void apply(PlayerState &state) { applyDatRule(state, Files::renameNoReplace, Files::exists); }
    void restore(PlayerState &state) { restoreDatName(state, Files::renameNoReplace, Files::exists); }

private slots:
    // Qt Test calls this before each test and each data row, so names such as a.dat can be reused.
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

        state.CurrentFile = path("b.mp3"); // another file starts
        // The same state still holds the a.dat/a.mpeg pair, so this call gives the old name back
        // while leaving b.mp3 alone.
        apply(state);
        QVERIFY(QFile::exists(path("a.dat")));
        QVERIFY(!QFile::exists(path("a.mpeg")));
        QCOMPARE(state.CurrentFile, path("b.mp3"));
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
        QCOMPARE(state.CurrentFile, path("a.dat"));
        // With no pair recorded, a later restore has nothing to rename.
        QVERIFY(state.DatOldName.isEmpty());
        QFile other(path("a.mpeg"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        // Compares content, since a.mpeg would exist even if the rename had replaced it.
        QCOMPARE(other.readAll(), QByteArray("another film"));
    }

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
        // The source disappears exactly when the rename succeeds: gone for the free name, still
        // there for the taken one.
        QCOMPARE(QFile::exists(path("from")), !renamed);
        QVERIFY(QFile::exists(path("to")));
    }
};

// No application object is created; these file operations need no event loop.
QTEST_APPLESS_MAIN(TestDatRule)
#include "tst_datrule.moc"
