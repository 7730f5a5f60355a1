#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// Progress of a directory scan: a dialog with the count of songs added so far and a
// cancel button. It comes up once the scan has added enough files to be a long one (a
// smaller scan ends before the user could notice a wait). While it shows, the window's
// events run every few milliseconds, so the program stays responsive, and the dialog,
// modal to the window, keeps other clicks out of the scan.
class ScanProgress {
public:
    static constexpr int ShownFrom = 200;
    static constexpr int EventsEveryMs = 40;

    explicit ScanProgress(QWidget *window);
    ~ScanProgress();
    ScanProgress(const ScanProgress &) = delete;
    ScanProgress &operator=(const ScanProgress &) = delete;

    // One more song found.
    void added();
    // The songs found so far are stored (the slow step), but for `alreadyStored` the
    // library had: the window's events run now.
    void stored(int alreadyStored);
    bool canceled() const;

private:
    QString countText() const;

    QWidget *m_window;
    std::unique_ptr<QProgressDialog> m_dialog;
    int m_added = 0;
    int m_alreadyStored = 0;
    QElapsedTimer m_sinceEvents;
};
