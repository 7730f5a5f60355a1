#pragma once

#include "ui_main.h"

#include <QTimer>
#include <QWidget>

// The main window: video area, playlist, song details, transport, volume and status.
class Tmainform : public QWidget {
    Q_OBJECT
public:
    explicit Tmainform(QWidget *parent = nullptr);
    ~Tmainform() override;

    // The controls by their names; the other windows and the tests reach them here.
    Ui::Tmainform ui;
    QTimer Timer1; // progress and auto-advance
    QTimer Timer2; // clock

    // A second copy of the program asked this one to come to the front.
    void restoreFromAnotherCopy();

    void FormActivate();
    void FormClose();
    void b9Click();
    void b11Click();
    void Timer2Timer();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpControls();
    void connectHandlers();

    bool m_activated = false;
};

extern Tmainform *mainform;
