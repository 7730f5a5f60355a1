/*
 * Keeps a cached copy of three mpv properties, fed by events on a client handle created here.
 * mpv's wakeup reaches onWakeup, which queues takeReports; that empties the event queue, updates
 * the cached size and text flag, and emits changed() if either differs. The getters return the
 * cached values without calling mpv.
 */
#include "engine/PictureWatch.h"

#include <mpv/client.h>

#include <cstring>

namespace {
enum Observed : uint64_t { Width = 1, Height, SubtitleTrack };
}

PictureWatch::PictureWatch(mpv_handle *mpv, QObject *parent)
    : QObject(parent), m_client(mpv_create_client(mpv, "picture"))
{
    if (!m_client)
        return;
    mpv_observe_property(m_client, Width, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_client, Height, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(m_client, SubtitleTrack, "sid", MPV_FORMAT_STRING);
    mpv_set_wakeup_callback(m_client, &PictureWatch::onWakeup, this);
}

PictureWatch::~PictureWatch()
{
    release();
}

void PictureWatch::release()
{
    if (!m_client)
        return;
    // The callback goes first, so mpv no longer calls into this object while the client is
    // destroyed. A takeReports still queued then finds m_client null and returns.
    mpv_set_wakeup_callback(m_client, nullptr, nullptr);
    mpv_destroy(m_client);
    m_client = nullptr;
}

QSize PictureWatch::videoSize() const
{
    return m_videoSize;
}

bool PictureWatch::showsText() const
{
    return m_showsText;
}

void PictureWatch::onWakeup(void *watch)
{
    // Called on an mpv thread: only hand over to the GUI thread.
    QMetaObject::invokeMethod(static_cast<PictureWatch *>(watch), &PictureWatch::takeReports,
                              Qt::QueuedConnection);
}

void PictureWatch::takeReports()
{
    if (!m_client)
        return;
    const QSize sizeBefore = m_videoSize;
    const bool textBefore = m_showsText;
    // One wakeup may stand for several events, so the queue is read until it is empty; the zero
    // timeout keeps this from blocking.
    for (mpv_event *e = mpv_wait_event(m_client, 0); e->event_id != MPV_EVENT_NONE;
         e = mpv_wait_event(m_client, 0)) {
        if (e->event_id != MPV_EVENT_PROPERTY_CHANGE)
            continue;
        const auto *property = static_cast<const mpv_event_property *>(e->data);
        const bool known = property->format != MPV_FORMAT_NONE;
        if (e->reply_userdata == Width)
            m_videoSize.setWidth(known ? int(*static_cast<int64_t *>(property->data)) : 0);
        else if (e->reply_userdata == Height)
            m_videoSize.setHeight(known ? int(*static_cast<int64_t *>(property->data)) : 0);
        else if (e->reply_userdata == SubtitleTrack)
            // Until the engine says "no", text may come: the picture is kept sharp for it.
            m_showsText = !known || std::strcmp(*static_cast<char **>(property->data), "no") != 0;
    }
    // Compared once after the loop: going from 1920x1080 to 1280x720 emits one signal if both
    // reports are in the queue, not one per dimension.
    if (m_videoSize != sizeBefore || m_showsText != textBefore)
        emit changed();
}
