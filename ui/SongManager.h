#pragma once

#include "library/Library.h"
#include "ui_sing.h"

#include <QDialog>

#include <memory>

class PlaybackSession;
class ScanJob;
struct PendingRename;

// The song manager: browse, add, edit, delete and empty the song library the windows
// share.
class Tsingform : public QDialog {
    Q_OBJECT
public:
    Tsingform(Library &library, PlaybackSession &session, QWidget *parent = nullptr);
    ~Tsingform() override;

    // True while a new song is being entered: a save then appends a record instead of
    // changing the current one.
    bool isAdding() const { return Adding; }
    // True while a directory scan runs, on a thread of its own: the window takes no
    // input meanwhile but the scan's cancel.
    bool isScanning() const { return m_scan != nullptr; }

    void ShowRecord();
    void ClearEdits();
    // A directory scan stores what it found every ScanBatch files.
    static constexpr int ScanBatch = 500;
    // Steps of the directory scan: they run on its thread and touch nothing of the window.
    static void AddFilesByMask(const QString &directory, const QString &mask, const PendingRename &playing,
                               ScanJob &scan, QList<SongRecord> &batch);
    static void AddFileRecord(const QString &directory, const QString &fileName, QList<SongRecord> &batch);

    void FormActivate();
    void suiDBNavigator1Click();
    void addClick();
    void suiButton3Click();
    void suiButton5Click();
    void suiButton8Click();
    void suiButton6Click();
    void suiButton7Click();
    void suiButton9Click();
    // "导入旧歌库…": an old Paradox song book into the library.
    void importClick();
    // 根目录…: where this room mounts the song server's roots.
    void rootsClick();
    void FormClose();

signals:
    // A directory scan is about to start: what is to watch it connects now.
    void scanStarting(ScanJob *scan);

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void done(int result) override;

private:
    struct Scan;

    void addScanned(const QStringList &directories, const QStringList &files);
    void endScan();
    static void scanFolders(const QStringList &directories, const QStringList &files, const PendingRename &playing,
                            ScanJob &scan);
    static void addNamed(const QString &directory, const QString &mask, const QStringList &names,
                         const PendingRename &playing, ScanJob &scan, QList<SongRecord> &batch);
    Ui::Tsingform ui;

    bool Adding = false;

    Library &m_library;
    PlaybackSession &m_session;
    // The directory scan that runs; none most of the time.
    std::unique_ptr<Scan> m_scan;

    void connectHandlers();
    void writeFields();
    void postOrDrop();
};

extern Tsingform *singform;
