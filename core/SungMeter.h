#pragma once

// Whether a song was sung, not just started: it counts once the room has heard it play
// on for a minute, or half of it when it is shorter. Seeks and steps are not time heard.
// Positions are the playback device's units, UnitsPerSecond of them a second.
class SungMeter {
public:
    static constexpr int UnitsPerSecond = 30;
    static constexpr int SungUnits = 60 * UnitsPerSecond;
    // The longest move between two ticks that is still playing on (a tick comes once a
    // second; a late one is still playing).
    static constexpr int PlayingOnUnits = 3 * UnitsPerSecond;

    // A song starts at `position`.
    void start(int position);
    // The song was moved to `position` (a seek, a step, a rewind).
    void jumped(int position);
    // Playing went on to `position` of a song of `lengthUnits` (0 while not known yet);
    // true once, the tick it first counts as sung.
    bool reached(int position, int lengthUnits);

private:
    int m_last = 0;
    int m_heardUnits = 0;
    bool m_counted = true; // nothing started yet
};
