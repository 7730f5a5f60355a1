#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// Progress of a directory scan as the scan reports it: a dialog with the count of songs
// found so far and a cancel button. It comes up once the scan has found enough files to
// be a long one (a smaller scan ends before the user could notice a wait); modal to the
// window, it keeps other clicks away from the window meanwhile.
class ScanProgress {
public:
    static constexpr int ShownFrom = 200;

    // `cancel` runs when the dialog's 取消 is pressed.
    ScanProgress(QWidget *window, std::function<void()> cancel);
    ~ScanProgress();
    ScanProgress(const ScanProgress &) = delete;
    ScanProgress &operator=(const ScanProgress &) = delete;

    // The scan has found `found` files, `alreadyStored` of them in the library already.
    void show(int found, int alreadyStored);

private:
    QWidget *m_window;
    std::function<void()> m_cancel;
    std::unique_ptr<QProgressDialog> m_dialog;
};
