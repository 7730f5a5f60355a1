#pragma once

#include "desktop/Dialogs.h"

#include <QStringList>

// Dialogs that answer from a script instead of asking the user: each call takes the
// next answer of its kind (an empty answer, or none left, means "cancel") and records
// what it was asked.
class ScriptedDialogs : public Dialogs {
public:
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList directoryAnswers;
    QList<bool> confirmAnswers; // none left: no
    QStringList questions;
    QStringList notices;

    QStringList openFilters;
    QStringList directoryPrompts;
    int saveCalls = 0;

    QString openFile(QWidget *, const QString &filter) override
    {
        openFilters.append(filter);
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString savePicture(QWidget *) override
    {
        ++saveCalls;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    QString chooseDirectory(QWidget *, const QString &prompt) override
    {
        directoryPrompts.append(prompt);
        return directoryAnswers.isEmpty() ? QString() : directoryAnswers.takeFirst();
    }
    bool confirm(QWidget *, const QString &question) override
    {
        questions.append(question);
        return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }
    void inform(QWidget *, const QString &text) override { notices.append(text); }

    // Installs a fresh script and returns it; the Dialogs registry owns it.
    static ScriptedDialogs &install()
    {
        auto dialogs = std::make_unique<ScriptedDialogs>();
        ScriptedDialogs &script = *dialogs;
        Dialogs::install(std::move(dialogs));
        return script;
    }
};
