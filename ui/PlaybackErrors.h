#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

// Songs the automatic advance could not play, each with its reason. Unlike the error
// box it waits for nobody: it stays open beside the player and grows while the next
// playable song starts, so a playlist left running overnight keeps going. Closing it
// clears the list.
class PlaybackErrorsWindow : public QDialog {
    Q_OBJECT
public:
    // Oldest lines go first beyond this, so a night of bad entries stays readable.
    static constexpr int KeptLines = 500;

    explicit PlaybackErrorsWindow(QWidget *parent = nullptr);

    // Adds one line and shows the window without taking the focus from the player.
    void report(const QString &message);
    QStringList lines() const;

protected:
    void done(int result) override;

private:
    QPlainTextEdit *m_list;
};
