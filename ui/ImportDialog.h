#pragma once

#include "platform/LibraryImport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

// What the song manager asks before importing an old song book: the table file, the
// code page of its text (the header's own is shown as a hint only: such files are
// often labelled 437 while holding GBK), where its Windows folders are now (offered
// from the first record's drive and folder), and whether the songs go after the
// library's or replace them.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDialog(QWidget *parent = nullptr);

    LibraryImport::Options options() const;
    // Opens with `file` chosen, as if picked with "…".
    void choose(const QString &file);

private:
    void chooseFile();
    void readPreview();
    QString codePage() const;

    QLineEdit *m_file;
    QComboBox *m_codePage;
    QLabel *m_hint;
    QTableWidget *m_mapping;
    QRadioButton *m_append;
    QRadioButton *m_replace;
};
