// The command line as the program reads it: which action, which files, and what is
// said when something is not understood.
#include "app/CommandLine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Registers the enum with QVariant, so that the table can hold it in a column and QFETCH can take
// it out again.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLineParse : public QObject {
    Q_OBJECT
    static CommandLine read(const QStringList &arguments) { return CommandLine::read(QStringList{"vanto"} + arguments); }

private slots:
    // Each row runs actions() once, with the program's name put in front of the arguments by
    // read().
    void actions_data()
    {
        using A = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<A>("action");
        QTest::addColumn<QString>("complaint"); // a part of it
        QTest::newRow("nothing") << QStringList{} << A::Play << "";
        QTest::newRow("files") << QStringList{"a.wav", "b.mp3"} << A::Play << "";
        // Help wins although a file comes before it, so an option counts wherever it stands.
        QTest::newRow("--help among files") << QStringList{"a.wav", "--help"} << A::Help << "";
        QTest::newRow("-h") << QStringList{"-h"} << A::Help << "";
        QTest::newRow("--version") << QStringList{"--version"} << A::Version << "";
        // After the bare -- the same word is a file name: the action stays Play, where the row
        // with --help among files gives Help.
        QTest::newRow("-- makes the rest files") << QStringList{"--", "--help"} << A::Play << "";
        QTest::newRow("unknown long option") << QStringList{"--shuffle", "a.wav"} << A::Wrong << "不认识的选项 --shuffle";
        QTest::newRow("unknown short option") << QStringList{"-x"} << A::Wrong << "不认识的选项 -x";
        QTest::newRow("copy") << QStringList{"--copy-library", "player", "/tmp/lib"} << A::CopyLibrary << "";
        QTest::newRow("copy without TO") << QStringList{"--copy-library", "player"} << A::Wrong << "";
        QTest::newRow("import") << QStringList{"--import-library", "play.DB", "--replace"} << A::ImportLibrary << "";
        QTest::newRow("import without its file") << QStringList{"--import-library"} << A::Wrong << "--import-library";
        // The rule "nothing" has no equals sign, unlike the two that theImportsOptions() passes.
        QTest::newRow("import, a bad map")
            << QStringList{"--import-library", "play.DB", "--map", "nothing"} << A::Wrong << "--map 需要";
        // An import takes a single file. The second is refused by name and not kept as a song to
        // play.
        QTest::newRow("import, a second file")
            << QStringList{"--import-library", "play.DB", "other.DB"} << A::Wrong << "不认识的参数 other.DB";
        // Without --import-library the option is refused, not skipped, even though a playable file
        // follows it.
        QTest::newRow("import options alone") << QStringList{"--codepage", "950", "a.wav"} << A::Wrong
                                              << "只用于 --import-library";
    }
    void actions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, complaint);
        const CommandLine line = read(arguments);
        QCOMPARE(line.action, action);
        QVERIFY2(line.complaint.contains(complaint), qPrintable(line.complaint));
        // Checked both ways: a Wrong line must carry a usage text, and every other action, Help
        // included, must leave it empty.
        QCOMPARE(line.usage.isEmpty(), action != CommandLine::Action::Wrong);
    }

    void filesAreAbsoluteAndFoldersAreLeftOutWithANote()
    {
        // A real folder on disk, because the path has to be recognised as one. The two songs are
        // never created here, yet both are expected in the list, in the order given.
        QTemporaryDir folder;
        const CommandLine line = read({"song.wav", folder.path(), "/songs/b.mp3"});
        QCOMPARE(line.files, (QStringList{QDir::current().absoluteFilePath("song.wav"), "/songs/b.mp3"}));
        QCOMPARE(line.notes.size(), 1);
        QVERIFY(line.notes.first().contains(folder.path()));
    }

    void theImportsOptions()
    {
        // --map may be repeated and each one adds a rule, so two here give two rules. The doubled
        // backslashes are C++ escapes: the first rule reads D:\歌曲=/srv/karaoke.
        const CommandLine line = read({"--import-library", "book/play.DB", "--codepage", "950", "--map",
                                       "D:\\歌曲=/srv/karaoke", "--map", "E:\\=/mnt/e", "--replace"});
        QCOMPARE(line.action, CommandLine::Action::ImportLibrary);
        // Kept relative, as typed, while files to play are made absolute.
        QCOMPARE(line.import.file, QStringLiteral("book/play.DB"));
        QCOMPARE(line.import.codePage, QStringLiteral("950"));
        QCOMPARE(line.import.mapping.rules().size(), 2);
        QCOMPARE(line.import.mode, LibraryImport::Mode::Replace);
        // Replacing has to be asked for: the same import without --replace appends.
        QCOMPARE(read({"--import-library", "play.DB"}).import.mode, LibraryImport::Mode::Append);
    }

    void theCopysEnds()
    {
        // Position decides the ends, source first and target second. The colon and equals sign
        // inside the source pass through untouched.
        const CommandLine line = read({"--copy-library", "postgresql:dbname=ktv", "player"});
        QCOMPARE(line.copyFrom, QStringLiteral("postgresql:dbname=ktv"));
        QCOMPARE(line.copyTo, QStringLiteral("player"));
    }
};

QTEST_APPLESS_MAIN(TestCommandLineParse)
#include "tst_commandlineparse.moc"
