#pragma once

#include <QString>

// What the room's TV says around the songs, and when.
namespace RoomScreenText {
// The song's name and singer stay on screen this long after it starts.
inline constexpr int BannerMs = 8000;
// What comes next is shown from this long before the end of a song.
inline constexpr int NextUpBeforeEndMs = 30000;
// How many requests after the next one are listed under it.
inline constexpr int FollowingShown = 3;

// The start banner: the song, and who asked for it when a name came with the request.
QString bannerText(const QString &name, const QString &singer, const QString &requester);
// "下一首：歌名 — 歌手".
QString nextUpText(const QString &songLine);
// Whether a song at `positionMs` of `lengthMs` is near enough its end to say what follows.
bool nextUpDue(qint64 positionMs, qint64 lengthMs);
} // namespace RoomScreenText
