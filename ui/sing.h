#pragma once

#include "platform/Library.h"
#include "ui_sing.h"

#include <QDialog>

class ScanProgress;
class ScanReport;

// The song manager: browse, add, edit, delete and empty the song library. It owns the
// library's data-access members, which the main window uses too.
class Tsingform : public QDialog {
    Q_OBJECT
public:
    Tsingform(Library &library, QWidget *parent = nullptr);

    // The controls by their names; the tests reach them here.
    Ui::Tsingform ui;

    LibraryStore &Database1;
    LibraryTable &Table1;
    LibraryQuery &Query1;

    // True while a new song is being entered: a save then appends a record instead of
    // changing the current one.
    bool Adding = false;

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
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    Library &m_library;

    void connectHandlers();
    void writeFields();
    void postOrDrop();
    void storeBatch(QList<SongRecord> &batch, ScanProgress &progress);
    void reopenTableAt(int recordNumber);
};

extern Tsingform *singform;
