#pragma once

#include "library/BackgroundJobs.h"
#include "library/LibraryImport.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

// What the song manager asks before importing an old song book: the table file, the
// code page of its text (the header's own is shown as a hint only: such files are
// often labelled 437 while holding GBK), where its Windows folders are now (offered
// from the first record's drive and folder), and whether the songs go after the
// library's or replace them. What the file is, is read on a thread of its own: a slow
// or strange file leaves the dialog responsive, and only the reading of the file name
// and code page last chosen is shown.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // Reads what the dialog shows of a file (LibraryImport::preview); called on a worker.
    using PreviewReader = std::function<LibraryImport::Preview(const QString &file, const QString &codePage)>;

    explicit ImportDialog(QWidget *parent = nullptr, PreviewReader reader = LibraryImport::preview);

    LibraryImport::Options options() const;
    // Opens with `file` chosen, as if picked with "…".
    void choose(const QString &file);

private:
    void chooseFile();
    void readPreview();
    // The reading of request `generation`: the preview, or why there is none.
    void showPreview(quint64 generation, const std::optional<LibraryImport::Preview> &preview,
                     const QString &failure);
    QString codePage() const;

    QLineEdit *m_file;
    QComboBox *m_codePage;
    QLabel *m_hint;
    QTableWidget *m_mapping;
    QRadioButton *m_append;
    QRadioButton *m_replace;
    PreviewReader m_readPreview;
    quint64 m_previewGeneration = 0;
    // Last, so that it is the first to go: a reading still running is waited for.
    BackgroundJobs m_readers;
};
