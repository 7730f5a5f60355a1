#pragma once

#include <QString>

#include <memory>

class QWidget;

// The file-open, save-picture and folder dialogs, and the program's questions and
// notices. Tests install a scripted one. The file dialogs return an empty string when
// the user cancels.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // filter: "description|patterns|..." pairs, patterns separated by ";".
    virtual QString openFile(QWidget *parent, const QString &filter) = 0;
    virtual QString savePicture(QWidget *parent) = 0;
    virtual QString chooseDirectory(QWidget *parent, const QString &prompt) = 0;
    // Yes or no, titled with the application's name; true for yes.
    virtual bool confirm(QWidget *parent, const QString &question) = 0;
    virtual void inform(QWidget *parent, const QString &text) = 0;

    static Dialogs &current();
    // Replaces the dialogs; nullptr brings back the desktop's own.
    static void install(std::unique_ptr<Dialogs> dialogs);
};
