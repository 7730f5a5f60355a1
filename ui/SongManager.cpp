#include "ui/SongManager.h"

#include "core/AppError.h"
#include "core/MediaKinds.h"
#include "core/ScanReport.h"
#include "core/ScanRules.h"
#include "core/SongRecord.h"
#include "desktop/Dialogs.h"
#include "desktop/ErrorBox.h"
#include "desktop/Files.h"
#include "library/ImportJob.h"
#include "library/ScanJob.h"
#include "ui/MediaRootsDialog.h"
#include "session/PlaybackSession.h"
#include "ui/BusyCaption.h"
#include "ui/Drops.h"
#include "ui/HandlerConnection.h"
#include "ui/ImportDialog.h"
#include "ui/ScanProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QScreen>
#include <QShowEvent>

Tsingform *singform = nullptr;

namespace {

const QString mediaFilter =
    MediaKinds::withAllMedia(QStringLiteral("*.avi;*.dat;*.mp3;*.wav;*.mpeg|*.avi;*.dat;*.mp3;*.wav;*.mpeg|*.*|*.*"));
const QString directoryPrompt = QStringLiteral("请选择歌曲所在目录：");
const QString busyCaption = QStringLiteral("正在处理，请稍候");

QString withSeparator(const QString &directory)
{
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

} // namespace

Tsingform::Tsingform(Library &library, PlaybackSession &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_library(library), m_session(session)
{
    ui.setupUi(this);
    setAcceptDrops(true);
    // A language typed in is stored in its record; the box keeps offering its four.
    ui.e3->setInsertPolicy(QComboBox::NoInsert);
    setMinimumSize(125, 50);
    ui.suiDBNavigator1->setLibrary(&m_library);
    connectHandlers();
}

void Tsingform::connectHandlers()
{
    // Every handler runs guarded; afterwards the navigator shows where the table stands.
    auto handle = [this](auto *sender, auto signal, void (Tsingform::*handler)()) {
        connectHandler(sender, signal, this, handler, [this] { ui.suiDBNavigator1->refresh(); });
    };
    handle(ui.suiDBNavigator1, &RecordNavigator::clicked, &Tsingform::suiDBNavigator1Click);
    handle(ui.add, &QPushButton::clicked, &Tsingform::addClick);
    handle(ui.suiButton3, &QPushButton::clicked, &Tsingform::suiButton3Click);
    handle(ui.suiButton5, &QPushButton::clicked, &Tsingform::suiButton5Click);
    handle(ui.suiButton8, &QPushButton::clicked, &Tsingform::suiButton8Click);
    handle(ui.suiButton6, &QPushButton::clicked, &Tsingform::suiButton6Click);
    handle(ui.suiButton7, &QPushButton::clicked, &Tsingform::suiButton7Click);
    handle(ui.suiButton9, &QPushButton::clicked, &Tsingform::suiButton9Click);
    handle(ui.importButton, &QPushButton::clicked, &Tsingform::importClick);
    handle(ui.rootsButton, &QPushButton::clicked, &Tsingform::rootsClick);
}

void Tsingform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window coming back from being minimized is no new showing.
    if (event->spontaneous())
        return;
    QRect placed(QPoint(), size());
    placed.moveCenter(screen()->geometry().center());
    move(placed.topLeft());
    guarded([this] { FormActivate(); });
    ui.suiDBNavigator1->refresh();
}

void Tsingform::done(int result)
{
    // A scan that runs keeps the window: it shows the library in it when it is done.
    if (isScanning())
        return;
    // Every way of closing ends here: 关闭, the frame's close button, Escape.
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void Tsingform::ShowRecord()
{
    const SongRecord record = m_library.currentRecord();
    ui.e1->setText(record[SongRecord::Itemno]);
    ui.e2->setText(record[SongRecord::Name]);
    ui.e3->setEditText(record[SongRecord::Language]);
    ui.e4->setText(record[SongRecord::Sing]);
    ui.e5->setText(record[SongRecord::Special]);
    ui.e6->setText(record[SongRecord::Path]);
    ui.suiForm1->setCaption(QStringLiteral("歌曲管理   第%1条  共%2条")
                                .arg(m_library.recordNumber())
                                .arg(m_library.recordCount()));
}

void Tsingform::ClearEdits()
{
    ui.e1->clear();
    ui.e2->clear();
    ui.e3->clearEditText(); // the four choices stay
    ui.e4->clear();
    ui.e5->clear();
    ui.e6->clear();
}

void Tsingform::FormActivate()
{
    m_library.openTable();
    ShowRecord();
    Adding = false;
}

void Tsingform::suiDBNavigator1Click()
{
    ShowRecord();
}

void Tsingform::addClick()
{
    ClearEdits();
    Adding = true;
}

void Tsingform::suiButton3Click()
{
    const QString path = Dialogs::current().openFile(this, mediaFilter);
    if (path.isEmpty())
        return;
    ui.e6->setText(path);
    ui.e2->setText(SongRules::displayName(ui.e1->text(), path));
}

void Tsingform::suiButton5Click()
{
    try {
        if (!ui.e6->text().isEmpty()) {
            ui.e1->setText(SongRules::itemNumberText(m_library.nextItemNumber()));
            ui.e2->setText(SongRules::displayName(ui.e1->text(), ui.e6->text()));
            ui.e3->setEditText(SongRules::savedLanguage(ui.e3->currentText()));
            ui.e4->setText(SongRules::orUnknown(ui.e4->text()));
            ui.e5->setText(SongRules::orUnknown(ui.e5->text()));
            if (Adding) {
                m_library.lastRecord();
                m_library.appendRecord();
            } else {
                m_library.editRecord(); // on an empty table a new record
            }
            writeFields();
            postOrDrop();
            ClearEdits();
        }
    } catch (...) {
        Adding = false;
        throw;
    }
    Adding = false;
}

void Tsingform::suiButton8Click()
{
    if (m_library.recordCount() == 0)
        return;
    m_library.removeCurrentRecord();
    ShowRecord();
}

void Tsingform::suiButton6Click()
{
    m_library.emptyLibrary();
    ClearEdits();
    m_library.openTable();
    ShowRecord();
}

void Tsingform::suiButton7Click()
{
    const QString chosen = Dialogs::current().chooseDirectory(this, directoryPrompt);
    if (chosen.isEmpty()) {
        ShowRecord();
        return;
    }
    addScanned({chosen}, {});
}

// A directory scan while it runs: the window captioned busy and its controls closed to
// input, the job on its own thread, and the view of its progress, whose cancel stops it.
struct Tsingform::Scan {
    Scan(Tsingform &window, SongRows rows, ScanJob::Walk walk)
        : controls(*window.ui.suiForm1), busy(controls, busyCaption),
          progress(&window, [this] { job.cancel(); }),
          job(window.m_library.location(), std::move(rows), std::move(walk), window.m_library.mediaRoots())
    {
        controls.setEnabled(false);
    }
    ~Scan() { controls.setEnabled(true); }

    SkinFrame &controls;
    BusyCaption busy;
    ScanProgress progress;
    // Last, so that it is the first to go: the scan still running is waited for.
    ScanJob job;
};

Tsingform::~Tsingform() = default;

// What "添加目录" does for a folder, for any number of folders and files: the same
// records, progress, cancel and report. The files are found and stored on a thread of
// the scan's own; the window shows the library again once it is done.
void Tsingform::addScanned(const QStringList &directories, const QStringList &files)
{
    // Taken here: the scan's thread never asks the main window.
    const PendingRename playing = m_session.playingRename();
    m_scan = std::make_unique<Scan>(*this, m_library.tableRows(), [directories, files, playing](ScanJob &scan) {
        scanFolders(directories, files, playing, scan);
    });
    ScanJob &job = m_scan->job;
    // The job emits on its thread: its reports are queued to this one, and go with it.
    connect(&job, &ScanJob::progressed, &job,
            [this](int found, int alreadyStored) { m_scan->progress.show(found, alreadyStored); });
    connect(&job, &ScanJob::finished, this, [this] {
        guarded([this] { endScan(); });
        ui.suiDBNavigator1->refresh();
    });
    m_library.beginOwnWrites();
    emit scanStarting(&job);
    job.start();
}

void Tsingform::endScan()
{
    const ScanReport report = m_scan->job.report();
    SongRows rows = m_scan->job.rows();
    m_scan.reset();
    // Told before the table is opened again: after a lost connection that fails as well.
    // A scan that went through only informs.
    if (report.failed())
        ErrorBox::show(report.text());
    else if (report.hasNews())
        Dialogs::current().inform(this, report.text());
    m_library.endOwnWrites(std::move(rows));
    m_library.firstRecord();
    ShowRecord();
}

void Tsingform::scanFolders(const QStringList &directories, const QStringList &files, const PendingRename &playing,
                            ScanJob &scan)
{
    QList<SongRecord> batch;
    for (const QString &chosen : directories) {
        const QString directory = withSeparator(chosen);
        for (const QString &mask : MediaKinds::scanMasks()) {
            AddFilesByMask(directory, mask, playing, scan, batch);
            if (scan.canceled())
                break;
        }
        if (scan.canceled())
            break;
    }
    // Files by their folder, taken by the masks a folder's files are taken by.
    QMap<QString, QStringList> byDirectory;
    QStringList notSongs;
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (!Files::exists(file))
            continue;
        if (MediaKinds::isSong(file))
            byDirectory[withSeparator(info.absolutePath())] << info.fileName();
        else
            notSongs << file;
    }
    scan.leaveOut(notSongs);
    for (auto folder = byDirectory.cbegin(); folder != byDirectory.cend() && !scan.canceled(); ++folder)
        for (const QString &mask : MediaKinds::scanMasks())
            addNamed(folder.key(), mask, folder.value().filter(Files::maskPattern(mask)), playing, scan, batch);
    // A cancel keeps the whole records found until then.
    scan.storeBatch(batch);
}

void Tsingform::dragEnterEvent(QDragEnterEvent *event)
{
    if (!isScanning())
        welcomeLocalFiles(event);
}

void Tsingform::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isScanning())
        welcomeLocalFiles(event);
}

// Folders and files dropped are added as "添加目录" adds a folder's files; not while a
// scan runs.
void Tsingform::dropEvent(QDropEvent *event)
{
    if (isScanning())
        return;
    const QStringList dropped = takeDroppedFiles(event);
    if (dropped.isEmpty())
        return;
    QStringList directories, files;
    for (const QString &path : dropped)
        (QFileInfo(path).isDir() ? directories : files) << path;
    guarded([&] { addScanned(directories, files); });
}

void Tsingform::AddFilesByMask(const QString &directory, const QString &mask, const PendingRename &playing,
                               ScanJob &scan, QList<SongRecord> &batch)
{
    const Files::MatchingFiles files = Files::regularFiles(directory, mask);
    // Listed, never renamed: the user's disk stays as it is.
    scan.skip(files.undecodable);
    // The sound of a ".cdg" song comes in with the ".cdg", not as a song of its own.
    QStringList songs = files.names;
    songs.removeIf([&directory](const QString &name) { return ScanRules::isCdgSound(directory + name, Files::exists); });
    addNamed(directory, mask, songs, playing, scan, batch);
}

// Stored every ScanBatch files. A ".dat" file that plays under its temporary name is
// named by its own, which is the name the library keeps: one the library has already is
// found there and left out.
void Tsingform::addNamed(const QString &directory, const QString &mask, const QStringList &names,
                         const PendingRename &playing, ScanJob &scan, QList<SongRecord> &batch)
{
    for (const QString &name : ScanRules::withOwnNames(names, directory, mask, playing)) {
        if (scan.canceled())
            return;
        AddFileRecord(directory, name, batch);
        scan.found();
        if (batch.size() >= ScanBatch)
            scan.storeBatch(batch);
    }
}

void Tsingform::AddFileRecord(const QString &directory, const QString &fileName,
                              QList<SongRecord> &batch)
{
    batch.append(ScanRules::scannedRecord(directory + fileName));
}

void Tsingform::suiButton9Click()
{
    close();
}

void Tsingform::rootsClick()
{
    MediaRootsDialog dialog(m_library.mediaRoots(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_library.setMediaRoots(dialog.roots());
}

void Tsingform::importClick()
{
    ImportDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    LibraryImport::Options options = dialog.options();
    options.roots = m_library.mediaRoots();
    if (options.mode == LibraryImport::Mode::Replace
        && !Dialogs::current().confirm(
            this, QStringLiteral("导入前将清空歌单：现有的 %1 首歌曲和所有已点歌曲都会删除。确定吗？")
                      .arg(m_library.recordCount())))
        return;
    std::optional<ImportSummary> summary;
    QString failure;
    SongRows rows;
    {
        BusyCaption busy(*ui.suiForm1, busyCaption);
        // On a thread of its own, while the window's events run: the progress dialog,
        // modal to the window, keeps every other click away from the table meanwhile.
        ImportJob job(m_library.location(), m_library.tableRows(), options);
        QProgressDialog progress(QStringLiteral("正在导入旧歌库"), QStringLiteral("取消"), 0, 0, this);
        progress.setWindowTitle(QStringLiteral("导入旧歌库"));
        progress.setWindowModality(Qt::WindowModal);
        QEventLoop running;
        connect(&job, &ImportJob::progressed, &progress, [&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
        });
        connect(&progress, &QProgressDialog::canceled, &job, &ImportJob::cancel);
        connect(&job, &ImportJob::finished, &running, &QEventLoop::quit);
        job.start();
        running.exec();
        summary = job.summary();
        failure = job.failure();
        rows = job.rows();
    }
    if (!summary) {
        // Nothing was imported: the window shows the library as it is.
        ShowRecord();
        throw AppError(failure);
    }
    m_library.reopenTableWith(rows);
    if (summary->replaced)
        ClearEdits();
    m_library.firstRecord();
    ShowRecord();
    Dialogs::current().inform(this, summary->text());
}

void Tsingform::FormClose()
{
    ui.suiForm1->setCaption(busyCaption);
    m_library.LoadPlaylist();
}

void Tsingform::writeFields()
{
    m_library.setField(SongRecord::Itemno, ui.e1->text());
    m_library.setField(SongRecord::Name, ui.e2->text());
    m_library.setField(SongRecord::Language, ui.e3->currentText());
    m_library.setField(SongRecord::Sing, ui.e4->text());
    m_library.setField(SongRecord::Special, ui.e5->text());
    m_library.setField(SongRecord::Path, ui.e6->text());
}

// A record that cannot be stored is dropped at once, so that no later move of the
// table stores it after all.
void Tsingform::postOrDrop()
{
    try {
        m_library.saveRecord();
    } catch (...) {
        m_library.cancelRecord();
        throw;
    }
}
