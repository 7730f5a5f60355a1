/*
 * Drives the song manager window through clicks and typed text, and checks the result in the
 * database rows, in the window's caption and edits, and in the messages caught instead of shown.
 * Before each test init() removes the database file, prepares the backend and builds the windows
 * anew; a test then typically seeds songs, opens the window, queues answers for the dialogs to
 * come, clicks, and compares stored() with the records it expects. Directory scans run on a thread
 * of their own, so a test that must act in the middle of one creates a ScanHold before the click,
 * waits for it to be reached, acts, lets go and waits for the scan to end. The backend is either
 * an SQLite file or a server, and tests that depend on one kind skip on the other.
 */
#include "core/SongRecord.h"
#include "desktop/ErrorBox.h"
#include "desktop/RoomSettings.h"
#include "library/Library.h"
#include "library/ScanJob.h"
#include "tests/support/ForeignWriter.h"
#include "tests/support/LibraryBackend.h"
#include "tests/support/ParadoxFixtures.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SqliteConnections.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Waits.h"
#include "ui/ImportDialog.h"
#include "ui/MainWindow.h"
#include "ui/MediaRootsDialog.h"
#include "ui/PlaylistBox.h"
#include "ui/RecordNavigator.h"
#include "ui/ScanProgress.h"
#include "ui/SkinFrame.h"
#include "ui/SongManager.h"
#include "ui/Windows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStorageInfo>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using Records = QList<SongRecord>;

namespace {

// The name is not passed in but derived from number and path: "00001" with "/songs/song1.mp3"
// gives "00001-song1.mp3". A record whose stored name follows another rule, such as an imported
// one, has to be compared field by field instead.
SongRecord song(const QString &itemno, const QString &language, const QString &singer,
                const QString &album, const QString &path)
{
    SongRecord record;
    // The values stand in the order of SongRecord::Field, because seed() and stored() index them
    // by that enum; a swapped pair would compare wrong columns.
    record.values = {itemno, SongRules::displayName(itemno, path), language, singer, album, path};
    return record;
}

// Number 2 gives "00002", 国语, 歌手2, 专辑2 and /songs/song2.mp3. Tests use it both to fill the library
// and to state what must still be there afterwards.
SongRecord seededSong(int number)
{
    return song(SongRules::itemNumberText(number), QStringLiteral("国语"),
                QStringLiteral("歌手%1").arg(number), QStringLiteral("专辑%1").arg(number),
                QStringLiteral("/songs/song%1.mp3").arg(number));
}

// Turns the record into the same type and order that edits() returns, so a shown record can be
// compared with a stored one in a single QCOMPARE.
QStringList fieldsOf(const SongRecord &record)
{
    QStringList fields;
    for (const QString &value : record.values)
        fields.append(value);
    return fields;
}

// A failing QVERIFY2 in a helper like this one normally returns from the helper only: the test is
// marked as failed, but its remaining lines still run.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// `count` empty songs "song0.mp3", "song1.mp3", ... in `dir`.
void touchSongs(const QTemporaryDir &dir, int count)
{
    for (int i = 0; i < count; ++i)
        touch(dir.filePath(QStringLiteral("song%1.mp3").arg(i)));
}

// A file whose name is the raw bytes given, as a disk written under another encoding
// holds it.
void touchRaw(const QByteArray &path)
{
    // open() takes the bytes as they are, whereas a QString path would have to be encoded first
    // and cannot carry a name that is not valid text. O_EXCL makes a name that already exists an
    // error instead of reusing the file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY2(fd >= 0, std::strerror(errno));
    ::close(fd);
}

// The songs a scan's message says it kept; -1 when it says neither.
int keptIn(const QString &message)
{
    // "已添加 812 首，其余未保存：…" gives 812. The notice of a scan that went through, "已添加 2 首歌曲。…", does
    // not match, since 歌曲 follows the 首 there.
    static const QRegularExpression partly(QStringLiteral("^已添加 (\\d+) 首，其余未保存："));
    const QRegularExpressionMatch match = partly.match(message);
    if (match.hasMatch())
        return match.captured(1).toInt();
    // A scan that stored nothing has a wording of its own and counts as 0. The -1 for other text
    // can equal no number of stored songs, so a changed message makes the comparing test fail.
    return message.startsWith(QStringLiteral("本次添加目录没有保存任何歌曲：")) ? 0 : -1;
}

// Every page left on the file system at `directory` taken by one file.
void fillFilesystem(const QString &directory)
{
    // The file stays behind after the call to keep the space taken; the caller removes it when the
    // space is needed again.
    const int fd = ::open(QFile::encodeName(directory + "/filler").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    const QByteArray page(4096, '\0');
    // A short write still counts as progress and the next call goes on from there, so the loop
    // ends only when not one more byte is accepted.
    while (::write(fd, page.constData(), page.size()) > 0) {
    }
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Another error would mean the loop stopped early with space still left, and the test after it
    // would not be testing a full disk.
    QCOMPARE(error, ENOSPC);
}

// Holds the song manager's next directory scan at a point it passes, on the scan's own
// thread, until let go (or until Waits::eventMs has passed): what the test does
// meanwhile, on the window's thread, happens there in the middle of the scan.
class ScanHold {
public:
    // Once the first batch is stored; `onScanThread` runs first, there, for what only
    // the scan's own connection can be given.
    explicit ScanHold(std::function<void()> onScanThread = {}) : m_state(std::make_shared<State>())
    {
        // Set before the hook is connected, so the scan's thread finds it in place without a lock.
        m_state->onScanThread = std::move(onScanThread);
        // The lambdas capture the shared state and not `this`: the scan may still emit after the
        // hold has been destroyed.
        whenStarting([state = m_state](ScanJob *scan) {
            // A direct connection runs hold() in the thread that emits the signal, which is what
            // blocks the scan there; a queued one would let the scan run on. Single-shot drops the
            // connection after the first batch, so later batches pass freely.
            QObject::connect(scan, &ScanJob::batchStored, scan, [state] { state->hold(); },
                             Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        });
    }
    // Where the scan reports `found` files found.
    explicit ScanHold(int found) : m_state(std::make_shared<State>())
    {
        // Works on the progress count instead of on stored batches, for tests that need the scan
        // to stand at an exact number of files.
        whenStarting([state = m_state, found](ScanJob *scan) {
            // Not single-shot, because earlier reports with smaller counts come through the same
            // connection first; `reached` in the state keeps a repeated count from blocking again.
            QObject::connect(scan, &ScanJob::progressed, scan,
                             [state, found](int reported, int) {
                                 // The count must be hit exactly. If the scan never reports this
                                 // number, reached() stays false and the waiting test times out.
                                 if (reported == found)
                                     state->hold();
                             },
                             Qt::DirectConnection);
        });
    }
    // A check that fails between the hold and letGo() returns from the test early; letting go here
    // releases the scan then too, instead of leaving it to wait out its time limit.
    ~ScanHold() { letGo(); }
    // A copy would share the state, and its destructor would let the scan go while the first hold
    // is still meant to keep it.
    ScanHold(const ScanHold &) = delete;
    ScanHold &operator=(const ScanHold &) = delete;

    // Polled from the window's thread with QTRY_VERIFY, which keeps the event loop running while
    // the scan works towards the point.
    bool reached() const { return m_state->reached; }
    // Calling this before the scan arrives leaves a permit in the semaphore, so hold() then passes
    // at once. The extra release from the destructor after an explicit call does no harm, as only
    // one hold() ever waits.
    void letGo() { m_state->goOn.release(); }

private:
    // Shared with the scan, which may outlive the hold.
    struct State {
        // Empty unless the test supplied something to run on the scan's thread.
        std::function<void()> onScanThread;
        // Atomic because the scan's thread sets it while the window's thread reads it.
        std::atomic<bool> reached = false;
        QSemaphore goOn;

        // Runs on the scan's thread. The first call blocks until letGo() or the time limit; later
        // calls return at once.
        void hold()
        {
            if (reached)
                return;
            if (onScanThread)
                onScanThread();
            // Set only after onScanThread has finished, so a test that sees reached() also sees
            // what that function wrote, such as the `limited` flag of the page limit case.
            reached = true;
            // The result is ignored on purpose of the time limit: a test that never lets go delays
            // the scan but cannot block its thread for ever.
            goOn.tryAcquire(1, Waits::eventMs);
        }
    };

    // The hook applies to the next scan only, so it must be installed before the click that starts
    // the scan. A later scan in the same test, like the second addFolder() after a stopped one,
    // runs without it.
    static void whenStarting(const std::function<void(ScanJob *)> &hook)
    {
        QObject::connect(singform, &Tsingform::scanStarting, singform, hook, Qt::SingleShotConnection);
    }

    // Also held by the lambdas connected to the scan, so it lives until the last of them is gone.
    std::shared_ptr<State> m_state;
};

} // namespace

// Qt Test runs all test functions on one instance, so members keep their values from test to test
// unless init() resets them. Members are destroyed in reverse order of declaration: the windows go
// before the backend, and the backend before the environment whose directories it was given.
class TestSingForm : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    LibraryBackend m_backend;
    // Null between tests. restartWindows() replaces it in the middle of a test to get a library
    // that has read nothing yet.
    std::unique_ptr<WindowsFixture> m_windows;
    // Set by init() and meant for use within a test only, since cleanup() uninstalls the dialogs.
    // Tests queue answers in it before the click that asks, and read the prompts, questions and
    // notices from it afterwards.
    ScriptedDialogs *m_dialogs = nullptr;
    // Texts that would have appeared in error boxes, in order. Checking its size shows both that
    // the expected error came and that no second one followed.
    QStringList m_boxes;

    QString databaseFile() const { return m_env.dataHome() + "/vanto/player/play.db"; }

    template <typename Widget = QWidget>
    Widget *control(const QString &name)
    {
        // The leading :: is needed, as the member of the same name hides the free helper.
        return ::control<Widget>(singform, name);
    }

    // Returns when the click has been handled. The outcome of a save or delete can be checked
    // straight away, but a directory scan has only begun by then and needs waitForScan(). A
    // disabled button ignores the click.
    void click(const QString &name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    // Until a directory scan the window runs has ended and the window shows the library.
    void waitForScan() { QTRY_VERIFY_WITH_TIMEOUT(!singform->isScanning(), Waits::eventMs); }
    // "添加目录", and what it does to the end.
    void addFolder()
    {
        // Takes the directory from m_dialogs->directoryAnswers, so the test must have queued one
        // answer for each call.
        click("suiButton7");
        waitForScan();
    }
    void clickNavigator(RecordNavigator::Button which)
    {
        QTest::mouseClick(control<RecordNavigator>("suiDBNavigator1")->button(which), Qt::LeftButton);
    }
    // Tests that fetch a column called `caption` have to write this->caption(), because the local
    // variable hides this method.
    QString caption() const { return ::control<SkinFrame>(singform, "suiForm1")->caption(); }

    // Stores songs 1..count through the library's table, as an earlier session would
    // have: saved into an empty library, each gets the number seededSong gives it.
    void seed(int count)
    {
        // Uses the program's own library, not a side connection, so its table is open with these
        // songs before the window is shown. seed(0) still opens the table and adds nothing.
        Library &library = *Windows::library();
        library.openTable();
        for (int number = 1; number <= count; ++number) {
            library.appendRecord();
            const SongRecord record = seededSong(number);
            for (int field = 0; field < SongRecord::FieldCount; ++field)
                library.setField(SongRecord::Field(field), record.values[field]);
            library.saveRecord();
        }
    }

    // The program started again: a library it has not read yet.
    void restartWindows()
    {
        // The old windows must be gone before the new ones are built. Assigning the new fixture
        // directly would construct it while the old one still exists, and both are reached through
        // globals such as singform.
        m_windows.reset();
        m_windows = std::make_unique<WindowsFixture>();
    }

    // Needs init() to have built the windows. Tests that compare visibility, position or the
    // opening caption call it first; it can be called again to reopen a closed window.
    void openManager()
    {
        singform->show();
        QVERIFY(QTest::qWaitForWindowExposed(singform));
    }

    // What the database file holds, read through a connection of its own.
    Records stored()
    {
        // Reads one column at a time and then turns columns into records, which relies on
        // storedColumn() giving the rows in the same order for each field.
        QList<QStringList> columns;
        for (int field = 0; field < SongRecord::FieldCount; ++field)
            columns.append(m_backend.storedColumn(SongRules::fieldName(SongRecord::Field(field))));
        // The first column decides how many records there are. value(i) below yields an empty
        // string where another column is shorter, so a mismatch shows as a wrong record instead of
        // an index out of range.
        Records records(columns.first().size());
        for (int field = 0; field < SongRecord::FieldCount; ++field)
            for (qsizetype i = 0; i < records.size(); ++i)
                records[i].values[field] = columns[field].value(i);
        return records;
    }

    // SQLite's own check of the file; a server keeps its tables sound itself.
    QString integrity()
    {
        // Returns "ok" for a server too, so callers compare against one value. An SQLite query
        // without a result gives an empty string, which fails that comparison.
        return LibraryBackend::isServer() ? QStringLiteral("ok")
                                          : m_backend.sideQuery("PRAGMA integrity_check").value(0);
    }

    // For statements that set a test up: qFatal ends the whole run, not just the current test,
    // when one cannot be executed.
    void execute(const QString &sql)
    {
        if (!m_backend.sideStatement(sql))
            qFatal("%s", qPrintable(m_backend.errorString()));
    }

    // Same order as SongRecord::Field, from number to path, so the list compares directly with
    // fieldsOf(). The language is read as the combo's edit text, which need not be one of its
    // choices.
    QStringList edits()
    {
        return {control<QLineEdit>("e1")->text(), control<QLineEdit>("e2")->text(),
                control<QComboBox>("e3")->currentText(), control<QLineEdit>("e4")->text(),
                control<QLineEdit>("e5")->text(), control<QLineEdit>("e6")->text()};
    }
    // One empty string for each of the six fields that edits() returns.
    static QStringList emptyEdits() { return QStringList(6, QString()); }

    // Lists the entries of the drop-down, not the text in its edit, to show whether a typed
    // language has been added as a choice.
    QStringList languageChoices()
    {
        QStringList choices;
        const QComboBox *languages = control<QComboBox>("e3");
        for (int i = 0; i < languages->count(); ++i)
            choices.append(languages->itemText(i));
        return choices;
    }

    // Runs `use` on the import dialog once the next click has it open; whatever fails
    // in `use`, the dialog does not stay open.
    void onImportDialog(const std::function<void(ImportDialog *)> &use)
    {
        // Must be called before the click. The zero timer fires in the event loop that the modal
        // dialog runs while click() is still waiting, so `use` works on the open dialog from
        // inside that call. Whatever `use` captured by reference has to live until the click
        // returns.
        QTimer::singleShot(0, this, [use] {
            // Looked up afresh each time and not kept, because the dialog may be closed by `use`
            // itself; the result is then null.
            const auto shown = [] { return qobject_cast<ImportDialog *>(QApplication::activeModalWidget()); };
            // Runs on each way out of the lambda, including a failed check that returns early.
            // Without it the dialog's loop would go on and the click that opened it would not
            // return.
            const auto closeIt = qScopeGuard([&] {
                if (shown())
                    shown()->reject();
            });
            // The timer can fire before the dialog has become the active modal widget, so its
            // appearance is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(shown(), Waits::eventMs);
            use(shown());
        });
    }

private slots:
    // Runs once, before the first init(), so that connections opened by the tests are already
    // being watched.
    void initTestCase()
    {
        // The scan's own connection is limited on its thread, as a full disk limits it.
        SqliteConnections::watch();
    }

    // The order matters: the old file goes first, then the backend is set up for the directories,
    // and only then are the windows built on top of it. Dialogs and error boxes are replaced
    // before any click, as a real modal box would wait for a user.
    void init()
    {
        QFile::remove(databaseFile());
        QVERIFY2(m_backend.useFor(m_env.configHome(), m_env.dataHome()), qPrintable(m_backend.errorString()));
        m_windows = std::make_unique<WindowsFixture>();
        m_dialogs = &ScriptedDialogs::install();
        // The list survives from the previous test, which may have ended with errors in it.
        m_boxes.clear();
        ErrorBox::setPresenter([this](const QString &text) { m_boxes.append(text); });
    }

    // Runs after a failed test as well, so nothing in it depends on how far the test got. The
    // presenter captures `this` and is removed before the windows are taken down.
    void cleanup()
    {
        ErrorBox::setPresenter({});
        Dialogs::install(nullptr);
        m_windows.reset();
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        // The object name doubles as the row's tag, so a failure names the control at once.
        auto row = [](const char *name, const char *kind, QRect geometry, const QString &caption,
                      bool enabled) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << geometry
                                << caption << enabled;
        };
        row("suiForm1", "SkinFrame", {0, 0, 401, 293}, "歌曲管理   第0条  共0条", true);
        row("Label1", "QLabel", {8, 45, 62, 16}, "编        号：", true);
        // Number, name and path are disabled: the first two are worked out and the path comes from
        // the "…" button, while singer and album are typed.
        row("e1", "QLineEdit", {71, 38, 300, 25}, "", false);
        row("Label2", "QLabel", {8, 76, 62, 16}, "歌        名：", true);
        row("e2", "QLineEdit", {72, 70, 300, 25}, "", false);
        row("Label3", "QLabel", {8, 107, 62, 16}, "语        言：", true);
        row("e3", "QComboBox", {71, 102, 300, 24}, "", true);
        row("Label4", "QLabel", {8, 138, 62, 16}, "歌        手：", true);
        row("e4", "QLineEdit", {72, 133, 300, 25}, "", true);
        row("Label7", "QLabel", {8, 169, 62, 16}, "所属专辑：", true);
        row("e5", "QLineEdit", {71, 164, 300, 25}, "", true);
        row("Label6", "QLabel", {8, 200, 62, 16}, "路        径：", true);
        row("e6", "QLineEdit", {72, 195, 300, 25}, "", false);
        row("suiButton3", "QPushButton", {376, 194, 20, 25}, "…", true);
        row("suiDBNavigator1", "RecordNavigator", {6, 231, 256, 25}, "", true);
        row("add", "QPushButton", {5, 262, 60, 25}, "添加歌曲", true);
        row("suiButton8", "QPushButton", {71, 262, 60, 25}, "删除歌曲", true);
        row("suiButton5", "QPushButton", {137, 262, 60, 25}, "保存修改", true);
        row("suiButton7", "QPushButton", {202, 262, 60, 25}, "添加目录", true);
        row("suiButton6", "QPushButton", {268, 262, 60, 25}, "清空歌单", true);
        row("suiButton9", "QPushButton", {335, 262, 60, 25}, "关闭", true);
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        // Nothing has been seeded, which is why the frame's caption is expected to read 第0条 共0条.
        // The window must be open for isVisible() below to hold.
        openManager();
        QWidget *widget = control(name);
        QVERIFY2(widget, qPrintable(name));
        // Compares the exact class name, so a widget of a derived class would fail here although a
        // qobject_cast would accept it.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(shownCaption(widget), caption);
        QCOMPARE(widget->isEnabled(), enabled);
        QVERIFY(widget->isVisible());
        if (auto *button = qobject_cast<QPushButton *>(widget))
            QVERIFY2(!button->autoDefault(), "Enter in an edit must not run a button");
    }

    void windowFrame()
    {
        openManager();
        QVERIFY(singform->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(singform->size(), QSize(401, 293));
        QCOMPARE(singform->minimumSize(), QSize(125, 50));
        QCOMPARE(singform->windowTitle(), QStringLiteral("歌曲管理   第0条  共0条"));
        // Centred on the whole screen, not on the area left free by panels.
        QCOMPARE(singform->geometry().center(), singform->screen()->geometry().center());
        QVERIFY(control<SkinFrame>("suiForm1")->closeButton()->isVisible());
        QCOMPARE(languageChoices(), (QStringList{"国语", "粤语", "英语", "其它"}));
        QVERIFY(control<QComboBox>("e3")->isEditable());
        // Typed and confirmed, a language of its own is no fifth choice.
        auto *languages = control<QComboBox>("e3");
        languages->setFocus();
        // Clears only the edit text; the list of choices stays.
        languages->clearEditText();
        languages->lineEdit()->insert(QStringLiteral("闽南语")); // as an input method types it
        // By default an editable QComboBox appends the text as a new item when Return is pressed,
        // so the choices are compared again after this key.
        QTest::keyClick(languages->lineEdit(), Qt::Key_Return);
        QCOMPARE(languages->currentText(), QStringLiteral("闽南语"));
        QCOMPARE(languageChoices(), (QStringList{"国语", "粤语", "英语", "其它"}));
        languages->clearEditText();
    }

    void colours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("label") << "Label7" << QColor(Qt::red);
        QTest::newRow("button caption") << "suiButton5" << QColor(Qt::red);
        QTest::newRow("path button caption") << "suiButton3" << QColor(Qt::blue);
    }
    void colours()
    {
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QWidget *widget = control(name);
        // The window is never shown in this test, and a style sheet or palette may be applied only
        // when a widget is polished.
        widget->ensurePolished();
        // Button captions and label texts are drawn with different palette roles, so the widget's
        // type decides which colour is compared.
        const auto role = qobject_cast<QPushButton *>(widget) ? QPalette::ButtonText : QPalette::WindowText;
        QCOMPARE(widget->palette().color(role), colour);
    }

    void save_data()
    {
        QTest::addColumn<int>("seeded");
        QTest::addColumn<bool>("pressAdd");
        QTest::addColumn<QStringList>("typed"); // language, singer, album
        QTest::addColumn<QString>("path");
        QTest::addColumn<Records>("expected");
        // Holds non-ASCII text, blanks and both kinds of quotes, so the path must pass unchanged
        // through the dialog, the edits and the SQL.
        const QString odd = QStringLiteral("/歌曲/我的 \"老歌\" 'live'.mp3");
        Records three{seededSong(1), seededSong(2), seededSong(3)};
        // Fields left blank are stored with defaults: 其它 for the language, 未知 for singer and
        // album. After three songs the new one becomes 00004.
        QTest::newRow("new song, defaults")
            << 3 << true << QStringList{"", "", ""} << odd
            << (Records(three) << song("00004", "其它", "未知", "未知", odd));
        QTest::newRow("new song, typed")
            << 3 << true << QStringList{"粤语", "张学友", "吻别"} << QString("/a/b.wav")
            << (Records(three) << song("00004", "粤语", "张学友", "吻别", "/a/b.wav"));
        // With nothing in the library there is no record to edit, so a save without 添加歌曲 still
        // makes a new song, numbered 00001.
        QTest::newRow("empty library, without 添加歌曲")
            << 0 << false << QStringList{"英语", "", ""} << QString("/a/x.mp3")
            << Records{song("00001", "英语", "未知", "未知", "/a/x.mp3")};
        // The typed singer and language are not enough: without a path the two seeded songs remain
        // the whole library.
        QTest::newRow("no path saves nothing")
            << 2 << true << QStringList{"粤语", "张学友", ""} << QString() << Records{seededSong(1), seededSong(2)};
    }
    void save()
    {
        QFETCH(int, seeded);
        QFETCH(bool, pressAdd);
        QFETCH(QStringList, typed);
        QFETCH(QString, path);
        QFETCH(Records, expected);
        seed(seeded);
        openManager();
        // Kept because a save is expected to leave the caption alone. Starting from three songs,
        // the library counts four afterwards while the caption still says 共3条.
        const QString captionBefore = caption();
        if (pressAdd)
            click("add");
        // Only 添加歌曲 starts entering a new song; opening the window on an empty library does not.
        QCOMPARE(singform->isAdding(), pressAdd);
        control<QComboBox>("e3")->setEditText(typed[0]);
        control<QLineEdit>("e4")->setText(typed[1]);
        control<QLineEdit>("e5")->setText(typed[2]);
        if (!path.isEmpty()) {
            // The path edit is disabled, so the path has to go through the file dialog, which
            // takes this queued answer.
            m_dialogs->openAnswers = {path};
            click("suiButton3");
            QCOMPARE(m_dialogs->openFilters,
                     QStringList{"*.avi;*.dat;*.mp3;*.wav;*.mpeg|*.avi;*.dat;*.mp3;*.wav;*.mpeg|"
                                 "所有可播放的文件|*.dat;*.mp3;*.avi;*.mpeg;*.wav;*.mpg;*.vob;*.mkv;*.mp4;*.ts;*.m2ts;*.wmv;*.flv;*.m4a;*.flac;*.ogg;*.cdg|*.*|*.*"});
            QCOMPARE(control<QLineEdit>("e6")->text(), path);
            // The name follows from the number already shown in e1 and the chosen path, before
            // anything is saved.
            QCOMPARE(control<QLineEdit>("e2")->text(),
                     SongRules::displayName(control<QLineEdit>("e1")->text(), path));
        }
        click("suiButton5");
        QCOMPARE(stored(), expected);
        QCOMPARE(Windows::library()->recordCount(), expected.size());
        // Holds for the row without a path as well: the attempt ends entering even though nothing
        // was stored.
        QVERIFY(!singform->isAdding());
        // A save clears the edits; one without a path saved nothing and leaves them.
        QCOMPARE(edits(), path.isEmpty() ? (QStringList{"", "", typed[0], typed[1], typed[2], ""})
                                         : emptyEdits());
        QCOMPARE(caption(), captionBefore);
        QCOMPARE(languageChoices(), (QStringList{"国语", "粤语", "英语", "其它"}));
        QVERIFY(m_boxes.isEmpty());
    }

    // The first save has no path, stores nothing and ends entering. The second save therefore
    // changes the current record, the second of two, instead of adding a third. It gets the next
    // number, 00003, and the defaults, because 添加歌曲 had emptied the edits.
    void noPathEndsEnteringSoTheNextSaveEdits()
    {
        seed(2);
        openManager();
        click("add");
        click("suiButton5");
        QVERIFY(!singform->isAdding());
        m_dialogs->openAnswers = {"/b/new.mp3"};
        click("suiButton3");
        click("suiButton5");
        QCOMPARE(stored(), (Records{seededSong(1), song("00003", "其它", "未知", "未知", "/b/new.mp3")}));
    }

    // A saved edit takes a new number, the highest one plus one: 00002 becomes 00006 among five
    // songs. The record keeps its second place, so the order of the rows does not follow the
    // numbers.
    void editingRecordTwoOfFiveRenumbersIt()
    {
        seed(5);
        openManager();
        clickNavigator(RecordNavigator::First);
        clickNavigator(RecordNavigator::Next);
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第2条  共5条"));
        QCOMPARE(edits(), fieldsOf(seededSong(2)));
        control<QLineEdit>("e4")->setText("新歌手");
        click("suiButton5");
        Records expected{seededSong(1), song("00006", "国语", "新歌手", "专辑2", "/songs/song2.mp3"),
                         seededSong(3), seededSong(4), seededSong(5)};
        QCOMPARE(stored(), expected);
        QCOMPARE(Windows::library()->recordNumber(), 2);
    }

    // After 00002 is deleted four songs remain. Counting them and adding one would give 00005 a
    // second time; going by the highest number gives 00006.
    void newNumbersStayUniqueAfterADelete()
    {
        seed(5);
        openManager();
        clickNavigator(RecordNavigator::First);
        clickNavigator(RecordNavigator::Next);
        click("suiButton8");
        click("add");
        m_dialogs->openAnswers = {"/c/one.mp3"};
        click("suiButton3");
        click("suiButton5");
        QStringList numbers;
        for (const SongRecord &record : stored())
            numbers.append(record[SongRecord::Itemno]);
        QCOMPARE(numbers, (QStringList{"00001", "00003", "00004", "00005", "00006"}));
    }

    // Moving while entering fills the edits with the record moved to but does not end entering.
    // The save then stores a fourth song with the values of song 1, under the number 00004 and
    // with the name derived from it.
    void enteringSurvivesNavigatorMoves()
    {
        seed(3);
        openManager();
        click("add");
        clickNavigator(RecordNavigator::First);
        QCOMPARE(control<QLineEdit>("e6")->text(), QStringLiteral("/songs/song1.mp3"));
        QVERIFY(singform->isAdding());
        click("suiButton5");
        QCOMPARE(stored().size(), 4);
        QCOMPARE(stored().last(), song("00004", "国语", "歌手1", "专辑1", "/songs/song1.mp3"));
    }

    void deleteRecord_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<Records>("remaining");
        QTest::addColumn<int>("shown"); // seeded song shown afterwards
        QTest::addColumn<QString>("caption");
        // Deleting the first record makes the next one current, so the position stays 1; deleting
        // the last steps back to the new last, position 2 of 2.
        QTest::newRow("first") << 1 << Records{seededSong(2), seededSong(3)} << 2
                               << "歌曲管理   第1条  共2条";
        QTest::newRow("last") << 3 << Records{seededSong(1), seededSong(2)} << 2
                              << "歌曲管理   第2条  共2条";
    }
    void deleteRecord()
    {
        QFETCH(int, at);
        QFETCH(Records, remaining);
        QFETCH(int, shown);
        QFETCH(QString, caption);
        seed(3);
        openManager();
        clickNavigator(RecordNavigator::First);
        // Reaches the record by clicks from the first one: for at = 3 that is two moves.
        for (int number = 1; number < at; ++number)
            clickNavigator(RecordNavigator::Next);
        click("suiButton8");
        QCOMPARE(stored(), remaining);
        QCOMPARE(this->caption(), caption);
        QCOMPARE(edits(), fieldsOf(seededSong(shown)));
    }

    void deleteOnAnEmptyLibraryDoesNothing()
    {
        // Nothing is seeded, so there is no current record for the delete to work on; it must pass
        // without an error box.
        openManager();
        click("suiButton8");
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第0条  共0条"));
    }

    void emptyLibrary()
    {
        seed(4);
        openManager();
        click("suiButton6");
        QCOMPARE(stored(), Records{});
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第0条  共0条"));
        QCOMPARE(edits(), emptyEdits());
        QCOMPARE(languageChoices(), (QStringList{"国语", "粤语", "英语", "其它"}));
        // Emptying removes the records but leaves the table open, so songs can be added again
        // right away.
        QVERIFY(Windows::library()->isTableOpen());
        QVERIFY(m_boxes.isEmpty());
    }

    void addDirectoryTwice()
    {
        QTemporaryDir dir;
        // Sixteen names, thirteen songs: notes.txt and cover.jpg are no songs, and k.mp3 belongs
        // to k.cdg. The upper-case endings check that the kind is recognised regardless of case.
        const QStringList files{"b.wav", "a.mp3", "c.dat", "d.avi", "e.mpeg", "LOUD.MP3",
                                "我的 \"歌\" 'x'.mp3", "notes.txt", "g.mp4", "f.mkv", "H.MP4", "i.vob",
                                "j.flac", "cover.jpg", "k.cdg", "k.mp3"};
        for (const QString &name : files)
            touch(dir.filePath(name));
        // A directory with a song's ending must not be taken for a song.
        QVERIFY(QDir(dir.path()).mkdir("x.mp3"));
        seed(1);
        openManager();
        m_dialogs->directoryAnswers = {dir.path(), dir.path()};
        addFolder();
        addFolder();
        QCOMPARE(m_dialogs->directoryPrompts, QStringList(2, "请选择歌曲所在目录："));

        // The second pass finds every file in the library and adds none of them again.
        const Records records = stored();
        QCOMPARE(records.size(), 1 + 13);
        QCOMPARE(records.first(), seededSong(1));
        // Grouped by kind in the order dat, mp3, avi, mpeg, wav, then today's kinds (vob,
        // mkv, mp4, ..., flac, cdg: a ".cdg" song's mp3 comes with it, not as a song of its
        // own); within a kind the file system's order.
        const QList<QStringList> groups{{"c.dat"}, {"a.mp3", "LOUD.MP3", "我的 \"歌\" 'x'.mp3"},
                                        {"d.avi"}, {"e.mpeg"}, {"b.wav"}, {"i.vob"}, {"f.mkv"},
                                        {"g.mp4", "H.MP4"}, {"j.flac"}, {"k.cdg"}};
        // The seeded song has number 1, so the scanned ones start at 2. The counter runs on
        // through the groups and also gives the index, number - 1.
        int number = 2;
        {
            for (const QStringList &group : groups) {
                QStringList found;
                for (qsizetype i = 0; i < group.size(); ++i, ++number) {
                    const SongRecord &record = records.at(number - 1);
                    const QString path = record[SongRecord::Path];
                    // A scan stores 未知 as the language too, unlike a save in the window, which
                    // fills a blank language with 其它.
                    QCOMPARE(record, song(SongRules::itemNumberText(number), "未知", "未知", "未知", path));
                    QVERIFY2(path.startsWith(dir.path() + "/"), qPrintable(path));
                    found.append(path.mid(dir.path().size() + 1));
                }
                // Compared as sets, because only the order of the kinds is fixed; within a kind it
                // depends on the file system.
                QCOMPARE(QSet<QString>(found.begin(), found.end()), QSet<QString>(group.begin(), group.end()));
            }
        }
        // One seeded song and thirteen found make 14, and the window stands on the first record
        // after a scan.
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共14条"));
        QVERIFY(!singform->isAdding());
        // The first pass has nothing to tell; the second says why it added nothing.
        QCOMPARE(m_dialogs->notices, QStringList{QStringLiteral("已添加 0 首歌曲。\n已在歌曲库中 13 首，没有重复添加。")});
        QVERIFY(m_boxes.isEmpty());
    }

    // A folder under one of the room's media roots goes into the library in the root's
    // form, which every room reads through its own mount; one outside stays as it is.
    void aFolderUnderAMediaRootIsStoredInTheRootsForm()
    {
        QTemporaryDir mount, elsewhere;
        QVERIFY(QDir(mount.path()).mkpath("国语"));
        touch(mount.filePath("国语/月亮.mp3"));
        touch(elsewhere.filePath("独唱.mp3"));
        MediaRoots roots;
        QVERIFY(roots.add("歌库", mount.path()));
        // Has to be in force before the scan, which turns paths into the root's form as it stores
        // them.
        Windows::library()->setMediaRoots(roots);
        openManager();
        m_dialogs->directoryAnswers = {mount.filePath("国语"), elsewhere.path()};
        addFolder();
        addFolder();
        // Taken back before the checks, since a failing check returns from the test and would skip
        // it.
        Windows::library()->setMediaRoots({});
        QStringList paths;
        for (const SongRecord &record : stored())
            paths << record[SongRecord::Path];
        // The mount's directory is replaced by "@" and the root's name; the rest of the path stays
        // as it was.
        QCOMPARE(paths, (QStringList{"@歌库/国语/月亮.mp3", elsewhere.filePath("独唱.mp3")}));
        QCOMPARE(stored().first()[SongRecord::Name], "00001-月亮.mp3");
    }

    // 根目录…: a line that makes no sense keeps the dialog open and says which; the roots
    // accepted are saved in room.ini and put in force at once.
    void rootsAreSetInTheSongManager()
    {
        openManager();
        // The same scheme as onImportDialog(), for another dialog class: the timer runs inside the
        // loop that the click below enters, and the guard closes the dialog if a check fails.
        QTimer::singleShot(0, this, [this] {
            const auto shown = [] { return qobject_cast<MediaRootsDialog *>(QApplication::activeModalWidget()); };
            const auto closeIt = qScopeGuard([&] {
                if (shown())
                    shown()->reject();
            });
            QTRY_VERIFY_WITH_TIMEOUT(shown(), Waits::eventMs);
            auto *table = shown()->findChild<QTableWidget *>("roots");
            table->insertRow(0);
            table->setItem(0, 0, new QTableWidgetItem("歌库"));
            // Without a leading slash this is a relative path, which the dialog refuses on
            // accept().
            table->setItem(0, 1, new QTableWidgetItem("mnt/ktv"));
            shown()->accept();
            QVERIFY(shown()); // still open on the line to mend
            // The message comes through the error presenter and so lands in m_boxes. Its line
            // number counts from one: table row 0 is 第 1 行.
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY2(m_boxes[0].contains("第 1 行无效"), qPrintable(m_boxes[0]));
            table->item(0, 1)->setText("/mnt/ktv");
            shown()->accept();
        });
        // Returns only when the dialog has closed, so the checks below see the accepted roots.
        click("rootsButton");
        QCOMPARE(Windows::library()->mediaRoots().mountOf("歌库"), "/mnt/ktv");
        // Read back from the settings, to show that the roots were saved and not just handed to
        // the library.
        RoomSettings room = RoomSettings::load();
        QCOMPARE(room.mediaRoots, Windows::library()->mediaRoots());
        // init() removes the database file but not the room's settings, so the saved roots are
        // taken out again here for the tests that follow.
        room.mediaRoots = {};
        room.saveMediaRoots();
        Windows::library()->setMediaRoots({});
        m_boxes.clear();
    }

    // A scan that stopped midway kept its first batch; adding the folder again adds the
    // rest, each file once, numbered on from the first scan's, and tells what it found
    // in the library.
    void folderAgainAfterAStoppedScanAddsOnlyTheRest()
    {
        QTemporaryDir dir;
        // Two full batches and a rest, so that at least one more batch is still to come when the
        // first has been stored.
        const int files = 2 * Tsingform::ScanBatch + 100;
        touchSongs(dir, files);
        seed(3);
        openManager();
        // Once the first batch is stored, the library refuses new songs.
        ScanHold refuser;
        m_dialogs->directoryAnswers = {dir.path(), dir.path()};
        click("suiButton7");
        QTRY_VERIFY_WITH_TIMEOUT(refuser.reached(), Waits::eventMs);
        // Done while the scan is held, so the first batch is certainly stored and the next insert
        // certainly fails.
        QVERIFY2(m_backend.refuse("INSERT", QStringLiteral("歌曲库出错")), qPrintable(m_backend.errorString()));
        refuser.letGo();
        waitForScan();
        QCOMPARE(m_boxes.size(), 1);
        const int kept = keptIn(m_boxes[0]);
        // At least the batch stored before the hold and fewer than all files; how much more was
        // kept is read from the message, not assumed.
        QVERIFY2(kept >= Tsingform::ScanBatch && kept < files, qPrintable(m_boxes[0]));
        QCOMPARE(stored().size(), 3 + kept);
        QVERIFY(m_backend.allow("INSERT"));

        addFolder();
        QCOMPARE(m_boxes.size(), 1);
        // The songs added now and those found already there must make up the whole folder, `files`
        // in all.
        QCOMPARE(m_dialogs->notices, QStringList{QStringLiteral("已添加 %1 首歌曲。\n已在歌曲库中 %2 首，没有重复添加。")
                                                     .arg(files - kept)
                                                     .arg(kept)});
        const Records records = stored();
        QCOMPARE(records.size(), 3 + files);
        QSet<QString> paths;
        // Starts behind the three seeded songs: index 3 carries number 00004. The numbers run on
        // without a gap over the stopped scan and the second one.
        for (qsizetype i = 3; i < records.size(); ++i) {
            const QString path = records[i][SongRecord::Path];
            QCOMPARE(records[i], song(SongRules::itemNumberText(int(i) + 1), "未知", "未知", "未知", path));
            paths.insert(path);
        }
        // The set drops duplicates, so its size equals `files` only if no path was stored twice.
        QCOMPARE(paths.size(), files);
        QCOMPARE(Windows::library()->recordCount(), records.size());
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共%1条").arg(records.size()));
    }

    // "导入旧歌库…": the real dialog, offered the old drive's folder from the table's first
    // record; replacing asks first, and a no leaves the library as it was.
    void importOldSongBookReplacingAfterTheQuestion()
    {
        using ParadoxFixtures::gbk;
        QTemporaryDir dir;
        const QString book = dir.filePath("play.DB");
        QVERIFY(ParadoxFixtures::write(
            book, ParadoxFixtures::songFields(),
            {{"00012", gbk("00012-后来.mpg"), gbk("国语"), gbk("刘若英"), gbk("我等你"), gbk("D:\\歌曲\\国语\\00012-后来.mpg")},
             {"00013", gbk("00013-浪子心声.mpg"), gbk("粤语"), gbk("许冠杰"), gbk("未知"),
              gbk("d:\\歌曲\\粤语\\00013-浪子心声.mpg")}},
            437));
        QVERIFY(QDir(dir.path()).mkdir("国语"));
        // Only this file exists under the new folder. The second record's file is missing, which
        // gives the summary its 找到 1 个，缺少 1 个.
        touch(dir.filePath("国语/00012-后来.mpg"));
        seed(2);
        openManager();
        // Used twice with the same choices; only the queued answer to the question differs.
        const auto importThroughDialog = [&] {
            onImportDialog([&](ImportDialog *dialog) {
                dialog->choose(book);
                auto *mapping = dialog->findChild<QTableWidget *>();
                // Offered once the file is read, on the dialog's worker.
                QTRY_COMPARE_WITH_TIMEOUT(mapping->item(0, 0) ? mapping->item(0, 0)->text() : QString(),
                                          QStringLiteral("D:\\歌曲"), Waits::eventMs);
                // Column 0 holds the old folder and column 1 the directory that replaces it. The
                // second record spells its drive "d:" in lower case and must be mapped by the same
                // line.
                mapping->setItem(0, 1, new QTableWidgetItem(dir.path()));
                // The buttons exclude one another, so checking the wanted one clears the others,
                // whichever order they are visited in.
                for (QRadioButton *choice : dialog->findChildren<QRadioButton *>())
                    choice->setChecked(choice->text() == QStringLiteral("先清空歌单，再导入"));
                dialog->accept();
            });
            click("importButton");
        };
        // The first import is answered with no and must change nothing; the second with yes, and
        // replaces the two seeded songs.
        m_dialogs->confirmAnswers = {false, true};
        importThroughDialog();
        QCOMPARE(m_dialogs->questions.size(), 1);
        QVERIFY2(m_dialogs->questions[0].contains("现有的 2 首"), qPrintable(m_dialogs->questions[0]));
        QCOMPARE(stored(), (Records{seededSong(1), seededSong(2)}));
        QVERIFY(m_dialogs->notices.isEmpty());

        importThroughDialog();
        // Names as the old book stored them, paths where the files are now.
        const QStringList later{"00012", "00012-后来.mpg", "国语", "刘若英", "我等你", dir.filePath("国语/00012-后来.mpg")};
        const QStringList lost{"00013", "00013-浪子心声.mpg", "粤语", "许冠杰", "未知", dir.filePath("粤语/00013-浪子心声.mpg")};
        // value() gives an empty record when fewer songs were stored, so the comparison fails
        // instead of the index.
        QCOMPARE(fieldsOf(stored().value(0)), later);
        QCOMPARE(fieldsOf(stored().value(1)), lost);
        QCOMPARE(stored().size(), 2);
        QCOMPARE(m_dialogs->notices.size(), 1);
        const QString summary = m_dialogs->notices[0];
        QVERIFY2(summary.contains("读取记录 2 条，导入 2 条（已先清空原有歌单）。"), qPrintable(summary));
        QVERIFY2(summary.contains("歌曲文件：找到 1 个，缺少 1 个。"), qPrintable(summary));
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共2条"));
        QVERIFY(m_boxes.isEmpty());
    }

    // A table pxlib would read for ever: the dialog's hint and then the error box say
    // why, and the library and the window stay as they were.
    void damagedSongBookIsRefused()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath("play.DB");
        const QString damaged = dir.filePath("damaged.DB");
        QVERIFY(ParadoxFixtures::write(book, ParadoxFixtures::songFields(), {{"00012", "a.mpg", {}, {}, {}, "D:\\a.mpg"}},
                                       936));
        // Copies the sound table with the link of block 1 pointing back to block 1, so a reader
        // following the links would never come to an end.
        QVERIFY(ParadoxFixtures::writeWithNextBlock(book, damaged, 1, 1));
        seed(2);
        openManager();
        const QString before = caption();
        onImportDialog([&](ImportDialog *dialog) {
            dialog->choose(damaged);
            QLabel *hint = nullptr;
            // The dialog's hint is told from its other labels by its word wrap.
            for (QLabel *label : dialog->findChildren<QLabel *>())
                hint = label->wordWrap() ? label : hint;
            QTRY_VERIFY2_WITH_TIMEOUT(hint->text().contains("绕成了圈"), qPrintable(hint->text()), Waits::eventMs);
            // Accepting in spite of the hint must lead to the same refusal, now as an error box.
            dialog->accept();
        });
        click("importButton");
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes[0].contains(damaged) && m_boxes[0].contains("数据块链在第 1 块绕成了圈"), qPrintable(m_boxes[0]));
        QCOMPARE(stored(), (Records{seededSong(1), seededSong(2)}));
        QCOMPARE(caption(), before);
        QVERIFY(m_dialogs->notices.isEmpty());
    }

    void cancelledFolderDialogAddsNothing()
    {
        seed(2);
        openManager();
        // No directory answer is queued, which the window has to treat as a cancelled dialog: it
        // asks once and starts no scan.
        click("suiButton7");
        QCOMPARE(m_dialogs->directoryPrompts.size(), 1);
        QCOMPARE(stored(), (Records{seededSong(1), seededSong(2)}));
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第2条  共2条"));
    }

    void cancelledScanKeepsWholeRecords()
    {
        QTemporaryDir dir;
        const int files = ScanProgress::ShownFrom + 100;
        touchSongs(dir, files);
        openManager();
        m_dialogs->directoryAnswers = {dir.path()};
        // Where the dialog comes up, the scan waits for the click on its 取消.
        ScanHold canceller(ScanProgress::ShownFrom);
        click("suiButton7");
        QTRY_VERIFY_WITH_TIMEOUT(canceller.reached(), Waits::eventMs);
        // Looked up on each call, since the dialog comes into being only in the course of the
        // scan.
        const auto progress = [] { return singform->findChild<QProgressDialog *>(); };
        QTRY_VERIFY_WITH_TIMEOUT(progress() && progress()->isVisible(), Waits::eventMs);
        // Copied now, because the dialog need not exist any more once the scan has ended.
        const QString shownCount = progress()->labelText();
        QTest::mouseClick(progress()->findChild<QPushButton *>(), Qt::LeftButton);
        canceller.letGo();
        waitForScan();

        QCOMPARE(shownCount, QStringLiteral("已添加 %1 首歌曲").arg(ScanProgress::ShownFrom));
        const Records records = stored();
        // What had been counted when 取消 was clicked is kept, and fewer songs than files shows that
        // the scan did stop.
        QVERIFY2(records.size() >= ScanProgress::ShownFrom && records.size() < files,
                 qPrintable(QString::number(records.size())));
        QCOMPARE(Windows::library()->recordCount(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            const QString path = records[i][SongRecord::Path];
            QCOMPARE(records[i], song(SongRules::itemNumberText(i + 1), "未知", "未知", "未知", path));
        }
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共%1条").arg(records.size()));
        QVERIFY(m_boxes.isEmpty());
    }

    // The scan of a large folder runs on a thread of its own: while it is in the middle of
    // its work the window's timers are served, its progress dialog shows the count, and a
    // click on 取消 stops it; it keeps the batches it stored, and the window takes input
    // again.
    void windowAnswersWhileAScanRunsAndItsCancelStopsIt()
    {
        QTemporaryDir dir;
        // Six batches leave five undone at the hold, so stopping after the first cannot be
        // mistaken for finishing.
        const int files = 6 * Tsingform::ScanBatch;
        touchSongs(dir, files);
        openManager();
        m_dialogs->directoryAnswers = {dir.path()};
        ScanHold midway;
        click("suiButton7");
        QTRY_VERIFY_WITH_TIMEOUT(midway.reached(), Waits::eventMs);
        QVERIFY(singform->isScanning());
        // The timer belongs to the window's thread. Its ticks arrive while hold() is blocking the
        // scan, which would be impossible if both shared one thread.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, Waits::eventMs);
        auto *progress = singform->findChild<QProgressDialog *>();
        QVERIFY(progress);
        QTRY_COMPARE_WITH_TIMEOUT(progress->labelText(), QStringLiteral("已添加 %1 首歌曲").arg(Tsingform::ScanBatch),
                                  Waits::eventMs);
        QVERIFY(progress->isVisible());
        // Keeps a second scan from being started while one is running.
        QVERIFY(!control("suiButton7")->isEnabled());
        QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        // Cancelling is only a request. The scan is still held at this point, so isScanning()
        // stays true until it is let go and notices the request.
        QVERIFY(progress->wasCanceled());
        QVERIFY(singform->isScanning());
        midway.letGo();
        waitForScan();

        const Records records = stored();
        // Exactly one batch: the request made during the hold takes effect before a second batch
        // is stored.
        QCOMPARE(records.size(), Tsingform::ScanBatch);
        for (int i = 0; i < records.size(); ++i) {
            const QString path = records[i][SongRecord::Path];
            QCOMPARE(records[i], song(SongRules::itemNumberText(i + 1), "未知", "未知", "未知", path));
        }
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共%1条").arg(Tsingform::ScanBatch));
        QVERIFY(control("suiButton7")->isEnabled());
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(m_dialogs->notices.isEmpty());
    }

    // What the scan stores is this player's own change; a song another player stores
    // meanwhile is the library's too, and the table the scan leaves shows it in its place.
    void aSongAnotherPlayerStoresDuringAScanIsInTheTableAfterIt()
    {
        QTemporaryDir dir;
        const int files = Tsingform::ScanBatch + 100;
        touchSongs(dir, files);
        openManager();
        m_dialogs->directoryAnswers = {dir.path()};
        ScanHold midway;
        click("suiButton7");
        QTRY_VERIFY_WITH_TIMEOUT(midway.reached(), Waits::eventMs);
        {
            // A second Library object stands for the other player. The inner scope closes it
            // before the scan goes on, and its table was opened after the first batch, so its song
            // comes directly behind that batch.
            Library otherPlayer;
            otherPlayer.openTable();
            otherPlayer.appendRecord();
            otherPlayer.setField(SongRecord::Path, "/other/player.mp3");
            otherPlayer.saveRecord();
        }
        midway.letGo();
        waitForScan();

        const Records records = stored();
        QCOMPARE(records.size(), files + 1);
        // The first batch fills the indexes 0 to ScanBatch - 1, so the foreign song is found at
        // index ScanBatch.
        QCOMPARE(records[Tsingform::ScanBatch][SongRecord::Path], QStringLiteral("/other/player.mp3"));
        QCOMPARE(Windows::library()->recordCount(), records.size());
        QStringList shown;
        // The rows the library holds in memory are compared with those in the database, in order.
        // A table completed only with the scan's own songs would lack the foreign one.
        const SongRows &rows = Windows::library()->tableRows();
        for (qsizetype row = 0; row < rows.size(); ++row)
            shown.append(rows.path(row));
        QStringList paths;
        for (const SongRecord &record : records)
            paths.append(record[SongRecord::Path]);
        QCOMPARE(shown, paths);
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共%1条").arg(files + 1));
        QVERIFY(m_boxes.isEmpty());
    }

    // A scan that cannot store everything says why and what it kept, and that is what
    // the library holds; the library stays sound and keeps its earlier songs.
    void scanFailureTellsTheCauseAndWhatWasKept_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("cause"); // the message's end: %1 the library, %2 the directory
        QTest::addColumn<int>("kept");      // -1: some, not all
        const QString full = QStringLiteral("磁盘已满 (database or disk is full)");
        const QString readOnly = QStringLiteral("无法保存歌曲记录（歌曲库 %1）: 歌曲库只读 (attempt to write a "
                                                "readonly database)");
        // The two cases of a full disk cannot say beforehand how much fits, hence -1; the others
        // know their number.
        QTest::newRow("full file system") << "full disk" << full << -1;
        QTest::newRow("library at its page limit") << "page limit" << full << -1;
        // The batch that holds the refused song is stored whole or not at all: the
        // batches before it stay.
        QTest::newRow("record refused midway") << "refused" << QStringLiteral("这首歌被拒绝.") << 500;
        QTest::newRow("read-only library file") << "read-only file" << readOnly << 0;
        QTest::newRow("read-only library directory") << "read-only directory" << readOnly << 0;
        QTest::newRow("locked by another writer")
            << "locked" << QStringLiteral("无法保存歌曲记录（歌曲库 %1）: 歌曲库正被另一个程序写入，等候 2 秒后仍未释放 "
                                          "(database is locked)")
            << 0;
        QTest::newRow("directory gone") << "gone" << QStringLiteral("无法读取目录 %2/gone: No such file or directory.")
                                        << 0;
    }
    void scanFailureTellsTheCauseAndWhatWasKept()
    {
        QFETCH(QString, condition);
        // Only the missing directory has nothing to do with the kind of backend, so it is the one
        // case that runs on a server.
        if (LibraryBackend::isServer() && condition != "gone")
            QSKIP("how an SQLite file fails: its disk, its permissions, its locks");
        QFETCH(QString, cause);
        QFETCH(int, kept);
        QTemporaryDir dir;
        // Plain replacement and not arg(), since a cause may contain one of the markers or
        // neither.
        cause.replace("%1", databaseFile()).replace("%2", dir.path());
        const QString library = QFileInfo(databaseFile()).path();
        // The directory must exist before it can serve as a mount point, and nothing has created
        // the library yet.
        QVERIFY(QDir().mkpath(library));
        // Runs for the other conditions too, where there is nothing to unmount and the failure is
        // ignored. MNT_DETACH lets the mount go even while the database on it is still open.
        auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(library).constData(), MNT_DETACH); });
        bool pageLimit = condition == "page limit";
        if (condition == "full disk") {
            // A small file system of its own under the library, when this process may
            // mount one; otherwise SQLite's own limit gives the same error.
            if (::mount("tmpfs", QFile::encodeName(library).constData(), "tmpfs", 0, "size=16m") != 0) {
                qInfo("no tmpfs (%s): the library's page limit stands in for a full disk", std::strerror(errno));
                pageLimit = true;
            }
        }
        // More than two batches, so there is plenty left to fail after the first one is stored.
        const int files = condition == "gone" ? 0 : 2 * Tsingform::ScanBatch + 1000;
        // The long names make each row larger, so the limited space runs out well before the last
        // song.
        for (int i = 0; i < files; ++i)
            touch(dir.filePath(QStringLiteral("a song with a rather long file name, number %1.mp3").arg(i)));
        // Comes after the mount, so the database file is created on the small file system; the
        // check below confirms it.
        seed(3);
        if (condition == "full disk" && !pageLimit)
            QCOMPARE(QStorageInfo(databaseFile()).rootPath(), library);
        // With three seeded songs number 704 is the 701st file of the scan. The 500 songs expected
        // to stay show that those stored in one batch with it are dropped as well.
        if (condition == "refused")
            execute("CREATE TRIGGER refuse BEFORE INSERT ON play WHEN CAST(NEW.itemno AS INTEGER) = 704 "
                    "BEGIN SELECT RAISE(ABORT, '这首歌被拒绝'); END");
        const QString marked = condition == "read-only file" ? databaseFile() : library;
        const auto permissions = QFile::permissions(marked);
        // Needed by later tests: with the directory left read-only, the next init() could not
        // remove the database file.
        auto restore = qScopeGuard([&] { QFile::setPermissions(marked, permissions); });
        if (condition.startsWith("read-only")) {
            // Closes the connection seed() used before the permissions change. Permissions are
            // checked when a file is opened, so a connection from before could go on writing.
            restartWindows();
            // The execute bit lets a directory still be entered, so the library can be read but
            // not written.
            QVERIFY(QFile::setPermissions(marked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        openManager();
        const Records before = stored();
        // Declared out here so that the foreign lock lasts through the scan and the checks, and
        // not just to the end of the if block.
        std::unique_ptr<ForeignWriter> writer;
        if (condition == "locked") {
            writer = std::make_unique<ForeignWriter>(databaseFile(), -1);
            QVERIFY2(writer->locked(), qPrintable(writer->error()));
        }
        // Once the first batch is stored, the disk fills up: the file system here, the
        // scan's own connection on its thread.
        std::unique_ptr<ScanHold> filler;
        // Written on the scan's thread and read here only after reached() has turned true.
        bool limited = false;
        if (pageLimit)
            filler = std::make_unique<ScanHold>([&limited] { limited = SqliteConnections::limitLastOpenedToItsPages(); });
        else if (condition == "full disk")
            filler = std::make_unique<ScanHold>();
        m_dialogs->directoryAnswers = {condition == "gone" ? dir.filePath("gone") : dir.path()};
        click("suiButton7");
        if (filler) {
            QTRY_VERIFY_WITH_TIMEOUT(filler->reached(), Waits::eventMs);
            if (pageLimit)
                QVERIFY(limited);
            else
                fillFilesystem(library);
            filler->letGo();
        }
        waitForScan();

        QCOMPARE(m_boxes.size(), 1);
        const QString message = m_boxes.first();
        // The real cause, and only that: no second one for putting things right.
        QVERIFY2(message.endsWith(cause) && !message.contains(QStringLiteral("；")), qPrintable(message));
        const Records records = stored();
        const int stated = keptIn(message);
        // The number told to the user is checked against what the table really gained.
        QCOMPARE(stated, int(records.size() - before.size()));
        if (kept >= 0)
            QCOMPARE(stated, kept);
        else
            QVERIFY2(stated > 0 && stated < files, qPrintable(message));
        // The songs from before the scan must be unchanged and still come first.
        QCOMPARE(records.mid(0, before.size()), before);
        QCOMPARE(integrity(), QStringLiteral("ok"));
        QCOMPARE(Windows::library()->recordCount(), records.size());
        // The position is taken from the library, as it differs between the conditions; what is
        // checked is that the caption agrees with it.
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第%1条  共%2条")
                                .arg(Windows::library()->recordNumber())
                                .arg(records.size()));
        QVERIFY(!singform->isAdding());
        if (condition == "full disk" && !pageLimit)
            QFile::remove(library + "/filler");
    }

    // The server goes away in the middle of a scan: what was stored until then is told,
    // and so is the failure to show the library afterwards; the window does not stay
    // captioned busy but says again what it said before.
    void scanThatLosesTheServerRestoresTheCaption()
    {
        if (!LibraryBackend::isServer())
            QSKIP("a server that goes away; an SQLite file has none");
        QTemporaryDir dir;
        const int files = 2 * Tsingform::ScanBatch + 100;
        touchSongs(dir, files);
        seed(3);
        // As start-up finds the library: no record read but the one shown.
        restartWindows();
        Windows::library()->LoadPlaylist();
        openManager();
        const QString before = caption();
        QCOMPARE(before, QStringLiteral("歌曲管理   第3条  共3条"));
        // Once the first batch is stored, the server stops.
        bool stopped = false;
        // The server is shared with the tests that follow, so it is started again even if a check
        // below fails.
        auto restart = qScopeGuard([&] {
            if (stopped)
                m_backend.server()->start();
        });
        ScanHold stopper;
        m_dialogs->directoryAnswers = {dir.path()};
        click("suiButton7");
        QTRY_VERIFY_WITH_TIMEOUT(stopper.reached(), Waits::eventMs);
        // Set before the attempt, so that the guard also covers a stop() that reports failure.
        stopped = true;
        QVERIFY(m_backend.server()->stop());
        stopper.letGo();
        waitForScan();

        QVERIFY(stopped);
        QCOMPARE(caption(), before);
        QVERIFY(!singform->isAdding());
        // One box for the scan that broke off, and one for reading the library again afterwards.
        QCOMPARE(m_boxes.size(), 2);
        const int kept = keptIn(m_boxes[0]);
        QVERIFY2(kept >= Tsingform::ScanBatch && kept < files, qPrintable(m_boxes[0]));
        QVERIFY2(m_boxes[1].startsWith(QStringLiteral("无法连接歌曲库服务器")), qPrintable(m_boxes[1]));
        // From here on the server is started by hand; the guard would otherwise start it a second
        // time. stored() reads through a connection and needs the server back.
        restart.dismiss();
        QVERIFY(m_backend.server()->start());
        QCOMPARE(stored().size(), 3 + kept);
    }

    // A name that is not UTF-8 (GBK from an old Windows disk) cannot be stored as text:
    // the file is listed as skipped, with the reason, and left as it is.
    void undecodableNamesAreListedAsSkipped()
    {
        QTemporaryDir dir;
        // Built as bytes from the start, so that no name has to pass through a QString.
        const QByteArray raw = QFile::encodeName(dir.path()) + '/';
        const QList<QByteArray> undecodable{"\xb8\xe8\xc7\xfa.mp3",  // 歌曲.mp3
                                            "\xc4\xe3\xba\xc3.WAV",  // 你好.WAV
                                            "\xb8\xe8.txt"};        // no song: not mentioned
        touch(dir.filePath("a.mp3"));
        touch(dir.filePath("b.dat"));
        for (const QByteArray &name : undecodable)
            touchRaw(raw + name);
        // QDir does not see these names, so the temporary directory could not remove them.
        auto removeRaw = qScopeGuard([&] {
            for (const QByteArray &name : undecodable)
                ::unlink((raw + name).constData());
        });
        seed(1);
        openManager();
        m_dialogs->directoryAnswers = {dir.path()};
        addFolder();

        const QString folder = dir.path() + "/";
        // The dat file comes before the mp3 because a scan groups by kind. The skipped files use
        // up no numbers.
        QCOMPARE(stored(), (Records{seededSong(1), song("00002", "未知", "未知", "未知", folder + "b.dat"),
                                    song("00003", "未知", "未知", "未知", folder + "a.mp3")}));
        // Told, not shown as an error: the scan went through.
        QVERIFY(m_boxes.isEmpty());
        // Only the two songs are listed; the text file is left out. Each name appears as its bytes
        // in hexadecimal, followed by how it reads in GBK.
        QCOMPARE(m_dialogs->notices, QStringList{QStringLiteral(
                              "已添加 2 首歌曲。\n"
                              "跳过 2 个文件：文件名不是有效的 UTF-8 编码，无法作为文本保存。\n"
                              "\\xB8\\xE8\\xC7\\xFA.mp3 (按 GBK 读作“歌曲.mp3”)\n"
                              "\\xC4\\xE3\\xBA\\xC3.WAV (按 GBK 读作“你好.WAV”)")});
        // Nothing renamed, nothing added on the disk.
        for (const QByteArray &name : undecodable)
            QVERIFY2(::access((raw + name).constData(), F_OK) == 0, name.constData());
        // QDir leaves out the undecodable names, so the two plain files are the whole list; a
        // renamed copy would show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.mp3", "b.dat"}));
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第1条  共3条"));
    }

    void navigator_data()
    {
        QTest::addColumn<int>("seeded");
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<QList<bool>>("enabled"); // first, prior, next, last
        QTest::addColumn<QString>("caption");
        using Moves = QList<int>;
        // No move at all: the window opens on the last record, so only the ways back are enabled.
        QTest::newRow("opened on the last") << 3 << Moves{} << QList<bool>{true, true, false, false}
                                            << "歌曲管理   第3条  共3条";
        QTest::newRow("first") << 3 << Moves{RecordNavigator::First}
                               << QList<bool>{false, false, true, true} << "歌曲管理   第1条  共3条";
        QTest::newRow("middle") << 3 << Moves{RecordNavigator::Prior}
                                << QList<bool>{true, true, true, true} << "歌曲管理   第2条  共3条";
        QTest::newRow("back to the last")
            << 3 << Moves{RecordNavigator::First, RecordNavigator::Next, RecordNavigator::Last}
            << QList<bool>{true, true, false, false} << "歌曲管理   第3条  共3条";
        // A single record is first and last at once, so no button has anywhere to go.
        QTest::newRow("one record") << 1 << Moves{} << QList<bool>{false, false, false, false}
                                    << "歌曲管理   第1条  共1条";
        QTest::newRow("empty") << 0 << Moves{} << QList<bool>{false, false, false, false}
                               << "歌曲管理   第0条  共0条";
    }
    void navigator()
    {
        QFETCH(int, seeded);
        QFETCH(QList<int>, moves);
        QFETCH(QList<bool>, enabled);
        QFETCH(QString, caption);
        seed(seeded);
        openManager();
        for (int move : moves)
            clickNavigator(RecordNavigator::Button(move));
        RecordNavigator *navigator = control<RecordNavigator>("suiDBNavigator1");
        // Relies on the four buttons being numbered from 0 in the order first, prior, next, last,
        // as the value also indexes `enabled`.
        for (int button = RecordNavigator::First; button <= RecordNavigator::Last; ++button)
            QCOMPARE(navigator->button(RecordNavigator::Button(button))->isEnabled(), enabled[button]);
        QCOMPARE(this->caption(), caption);
    }

    void navigatorIsDisabledWhileTheTableIsClosed()
    {
        // Nothing has been seeded and the window is not opened, so the table is still closed; the
        // check guards that precondition.
        QVERIFY(!Windows::library()->isTableOpen());
        RecordNavigator *navigator = control<RecordNavigator>("suiDBNavigator1");
        for (int button = RecordNavigator::First; button <= RecordNavigator::Last; ++button)
            QVERIFY(!navigator->button(RecordNavigator::Button(button))->isEnabled());
    }

    void closingRebuildsThePlaylist_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("关闭") << "button";
        QTest::newRow("frame's close button") << "frame";
        QTest::newRow("Escape") << "escape";
    }
    void closingRebuildsThePlaylist()
    {
        QFETCH(QString, how);
        seed(2);
        // Fills the main window's lists with the two seeded songs, so the third one can appear
        // there only through a rebuild on closing.
        Windows::library()->LoadPlaylist();
        auto *shownList = ::control<PlaylistBox>(mainform, "sb");
        auto *shownPathList = ::control<PlaylistBox>(mainform, "sing");
        // A selection is made so that its absence afterwards shows that the list was built anew.
        shownList->setCurrentRow(1);
        openManager();
        click("add");
        m_dialogs->openAnswers = {"/d/新歌.mp3"};
        click("suiButton3");
        click("suiButton5");
        if (how == "button")
            click("suiButton9");
        else if (how == "frame")
            QTest::mouseClick(control<SkinFrame>("suiForm1")->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(control<QLineEdit>("e4"), Qt::Key_Escape);
        // The window need not be hidden yet when the click or key returns, so this is waited for.
        QTRY_VERIFY(!singform->isVisible());
        // The hidden window keeps the busy caption it was given while closing; openManager() would
        // bring the normal one back.
        QCOMPARE(caption(), QStringLiteral("正在处理，请稍候"));
        QStringList names, paths;
        for (const SongRecord &record : stored()) {
            names.append(record[SongRecord::Name]);
            paths.append(record[SongRecord::Path]);
        }
        QCOMPARE(names, (QStringList{"00001-song1.mp3", "00002-song2.mp3", "00003-新歌.mp3"}));
        QStringList shownNames, shownPaths;
        for (int i = 0; i < shownList->count(); ++i) {
            shownNames.append(shownList->text(i));
            // Names and paths are kept in two parallel lists and must correspond row by row.
            shownPaths.append(shownPathList->text(i));
        }
        QCOMPARE(shownNames, names);
        QCOMPARE(shownPaths, paths);
        QCOMPARE(shownList->selectedRow(), -1);
        QVERIFY(m_boxes.isEmpty());
    }

    // The window is closed while entering and with the first record current. Opening it again must
    // drop both states: no entering, and the last record shown.
    void reopeningShowsTheLastRecordAgain()
    {
        seed(2);
        openManager();
        click("add");
        clickNavigator(RecordNavigator::First);
        click("suiButton9");
        QTRY_VERIFY(!singform->isVisible());
        openManager();
        QVERIFY(!singform->isAdding());
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第2条  共2条"));
    }

    void failedChangeShowsErrorAndKeepsTheTable_data()
    {
        QTest::addColumn<QString>("refused"); // the statement a trigger refuses
        QTest::addColumn<QString>("action");
        QTest::newRow("save new song") << "INSERT" << "add";
        QTest::newRow("save edit") << "UPDATE" << "edit";
        // Deleting one song and emptying the library are refused by the same trigger but take
        // different ways through the window, so each has its row.
        QTest::newRow("delete") << "DELETE" << "delete";
        QTest::newRow("empty") << "DELETE" << "empty";
        QTest::newRow("add directory") << "INSERT" << "directory";
    }
    void failedChangeShowsErrorAndKeepsTheTable()
    {
        QFETCH(QString, refused);
        QFETCH(QString, action);
        QTemporaryDir dir;
        touch(dir.filePath("a.mp3"));
        seed(3);
        openManager();
        // Moves from record 3 to 2, so the refused edit or delete concerns a record with
        // neighbours on both sides.
        clickNavigator(RecordNavigator::Prior);
        const Records before = stored();
        // Refused only now, after seeding and opening, so the failure belongs to the action below
        // and to nothing before it.
        QVERIFY2(m_backend.refuse(refused, QStringLiteral("歌曲库只读")), qPrintable(m_backend.errorString()));

        if (action == "add") {
            click("add");
            m_dialogs->openAnswers = {"/e/new.mp3"};
            click("suiButton3");
            click("suiButton5");
        } else if (action == "edit") {
            control<QLineEdit>("e4")->setText("改过");
            click("suiButton5");
        } else if (action == "delete") {
            click("suiButton8");
        } else if (action == "empty") {
            click("suiButton6");
        } else {
            m_dialogs->directoryAnswers = {dir.path()};
            addFolder();
        }
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.first().contains("歌曲库只读"), qPrintable(m_boxes.first()));
        QCOMPARE(stored(), before);
        QVERIFY(!singform->isAdding());
        QVERIFY(Windows::library()->isTableOpen());
        QCOMPARE(Windows::library()->recordCount(), 3);

        // Nothing of the failed change is left over to be stored by a later move.
        QVERIFY(m_backend.allow(refused));
        clickNavigator(RecordNavigator::First);
        clickNavigator(RecordNavigator::Last);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(stored(), before);
        QCOMPARE(caption(), QStringLiteral("歌曲管理   第3条  共3条"));
    }
};

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestSingForm)
#include "tst_singform.moc"
