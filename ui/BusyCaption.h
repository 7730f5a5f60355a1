#pragma once

#include "ui/SkinFrame.h"

#include <QString>

// A long job's caption on a window's frame while the job runs: the caption the frame had
// before comes back however the job ends (done, cancelled, thrown, a lost connection),
// so no window is left saying it is busy.
class BusyCaption {
public:
    BusyCaption(SkinFrame &frame, const QString &busy) : m_frame(frame), m_before(frame.caption())
    {
        m_frame.setCaption(busy);
    }
    ~BusyCaption() { m_frame.setCaption(m_before); }
    BusyCaption(const BusyCaption &) = delete;
    BusyCaption &operator=(const BusyCaption &) = delete;

private:
    SkinFrame &m_frame;
    QString m_before;
};
