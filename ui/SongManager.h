#pragma once

#include "library/Library.h"
#include "ui_sing.h"

#include <QDialog>

class PlaybackSession;
class ScanProgress;
class ScanReport;

// The song manager: browse, add, edit, delete and empty the song library the windows
// share.
class Tsingform : public QDialog {
    Q_OBJECT
public:
    Tsingform(Library &library, PlaybackSession &session, QWidget *parent = nullptr);

    // True while a new song is being entered: a save then appends a record instead of
    // changing the current one.
    bool isAdding() const { return Adding; }

    void ShowRecord();
    void ClearEdits();
    // A directory scan stores what it found every ScanBatch files.
    static constexpr int ScanBatch = 500;
    void AddFilesByMask(const QString &directory, const QString &mask, ScanProgress &progress,
                        ScanReport &report, QList<SongRecord> &batch);
    void AddFileRecord(const QString &directory, const QString &fileName, QList<SongRecord> &batch);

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
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void done(int result) override;

private:
    void addScanned(const QStringList &directories, const QStringList &files);
    void addNamed(const QString &directory, const QString &mask, const QStringList &names, ScanProgress &progress,
                  ScanReport &report, QList<SongRecord> &batch);
    Ui::Tsingform ui;

    bool Adding = false;

    Library &m_library;
    PlaybackSession &m_session;

    void connectHandlers();
    void writeFields();
    void postOrDrop();
    void storeBatch(QList<SongRecord> &batch, ScanProgress &progress, ScanReport &report);
};

extern Tsingform *singform;
