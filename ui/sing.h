#pragma once

#include "platform/LibraryQuery.h"
#include "platform/LibraryStore.h"
#include "platform/LibraryTable.h"

#include <QDialog>

class SkinFrame;

// The song manager: browse, add, edit, delete and empty the song library. It owns the
// library's data-access members, which the main window uses too.
class Tsingform : public QDialog {
    Q_OBJECT
public:
    explicit Tsingform(QWidget *parent = nullptr);

    LibraryStore Database1;
    LibraryTable Table1;
    LibraryQuery Query1;

    // Rebuilds the main window's playlist from the library.
    void LoadPlaylist();

    SkinFrame *suiForm1;
};

extern Tsingform *singform;
